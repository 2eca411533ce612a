// Rendering: a fresh reading of the view state, and each widget told only what changed.

#include "ui/main_window.hpp"
#include "ui/twips.hpp"
#include "ui/widgets.hpp"
#include "view/accessible.hpp"

#include <QAction>

namespace kelvara::ui {

void MainWindow::render() {
    now_.read(history_);
    const auto all = view::controls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const view::ControlState& now = now_.controls()[i];
        const view::ControlState& shown = shown_.controls()[i];
        if (renderAll_ || now != shown) showControl(static_cast<int>(i), now, renderAll_ ? nullptr : &shown);
    }
    const auto entries = view::menu();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        QAction* a = actions_[k];
        const view::MenuState& m = now_.menu()[k];
        if (a == nullptr || (!renderAll_ && !menuStale_ && m == shown_.menu()[k])) continue;
        a->setEnabled(m.enabled);
        if (a->isCheckable()) a->setChecked(m.checked);
    }
    std::swap(shown_, now_);
    renderAll_ = false;
    menuStale_ = false;
    // Nothing of the History window exists or runs until it is first opened.
    if (history_.windowOpen() || historyWindow_ != nullptr) renderHistory();
}

void MainWindow::showControl(int control, const view::ControlState& now, const view::ControlState* shown) {
    const view::Control& c = view::controls()[static_cast<std::size_t>(control)];
    QWidget* w = widgets_[static_cast<std::size_t>(control)];
    // Only what differs from what the widget shows; no text is converted that has not changed.
    const bool all = shown == nullptr;
    const bool text = all || now.text != shown->text;
    switch (c.kind) {
        case view::Kind::Frame:
            if (text) static_cast<Frame*>(w)->setCaption(QString::fromStdString(now.text));
            break;
        case view::Kind::Token:
            if (all || now.rect != shown->rect)
                static_cast<TextBox*>(w)->moveTo(tokenToPixels(now.rect, scale_).translated(offset_));
            [[fallthrough]];
        case view::Kind::TextBox:
        case view::Kind::Label: {
            auto* box = static_cast<TextBox*>(w);
            if (text) box->setText(QString::fromStdString(now.text));
            if ((all || now.back != shown->back) && !view::palette::isSystem(now.back) &&
                now.back != view::palette::kNone) {
                box->setBackground(toQColor(now.back));
                if (view::textFollowsBack(c)) box->setTextColour(toQColor(view::tokenTextOn(now.back, c.fore)));
            }
            break;
        }
        case view::Kind::Indicator: static_cast<Indicator*>(w)->setLit(now.lit); break;
        case view::Kind::Button:
        case view::Kind::Bar:
        case view::Kind::Line:
        case view::Kind::Picture: break;
    }
    // The name says the state in words; a screen reader hears of the change (the demonstration's
    // text as it moves on a step; setAccessibleName tells it). A token that only moves keeps its
    // name, and while no screen reader listens no name is built at all.
    if (named_ && (all || view::nameMayChange(*shown, now))) {
        const QString name = QString::fromStdString(view::accessibleName(control, now));
        if (w->accessibleName() != name) w->setAccessibleName(name);
    }
    if (!all && now.lesson != shown->lesson) {
        const std::string_view tip = view::tooltipOf(control, now);
        w->setToolTip(QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())));
    }
    if (all || now.enabled != shown->enabled) {
        // A button greyed while it has the focus hands it on within its panel (focusAfterGrey).
        if (!now.enabled && w->hasFocus()) focusAfterGrey(w);
        w->setEnabled(now.enabled);
        if (now.enabled && w == greyedFrom_ && focusWidget() == parkedOn_) w->setFocus(Qt::OtherFocusReason);
    }
    if (all || now.visible != shown->visible) {
        if (!now.visible && c.kind == view::Kind::Frame && w->isVisible()) {
            // Hidden with the focus inside, Qt would pass the focus on to the next button in the
            // tab order, which a stray Space would then press.
            QWidget* focus = focusWidget();
            if (focus != nullptr && w->isAncestorOf(focus)) handFocusBack(w);
        }
        w->setVisible(now.visible);
    }
}

void MainWindow::nameControls() {
    named_ = true;
    const auto all = view::controls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const QString name = QString::fromStdString(view::accessibleName(static_cast<int>(i), shown_.controls()[i]));
        QWidget* w = widgets_[i];
        if (w->accessibleName() != name) w->setAccessibleName(name);
    }
}

}  // namespace kelvara::ui
