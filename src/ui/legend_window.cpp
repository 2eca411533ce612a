/*
 * Builds the legend as a two-column grid with one row for each line of the description: a coloured
 * sample beside its words, or the words alone. The grid fills a content widget, which a scroll
 * area inside the tool window shows. Sizing comes last because it asks the filled grid how much
 * room it wants. The window is returned hidden, for the caller to place and show.
 */
#include "ui/legend_window.hpp"

#include "ui/fonts.hpp"
#include "ui/widgets.hpp"
#include "view/accessible.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kelvara::ui {

namespace {
// The length is passed along because a string_view need not end in a null.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

QWidget* makeLegendWindow(QWidget* owner) {
    auto* w = new QWidget(owner, Qt::Tool);
    w->setObjectName(QStringLiteral("legend"));
    w->setWindowTitle(qs(view::legendTitle()));
    w->setAccessibleName(qs(view::legendTitle()));
    // Closing destroys the window, so a pointer kept to it must be one that clears itself.
    w->setAttribute(Qt::WA_DeleteOnClose);
    // On a small screen the lines scroll rather than being cut short.
    auto* scroll = new QScrollArea(w);
    // The content follows the viewport's width, so the words wrap anew when the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("Legend lines"));
    scroll->viewport()->setAccessibleName(QStringLiteral("Legend lines in view"));
    auto* content = new QWidget(scroll);
    content->setAccessibleName(QStringLiteral("All legend lines"));
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(10);
    int row = 0;
    for (const view::LegendLine& line : view::legend()) {
        auto* words = new QLabel(qs(line.words), content);
        words->setWordWrap(true);
        words->setMinimumWidth(440);
        if (line.colour != view::palette::kNone) {
            // A token's look: the colour with a panel number in the colour it is drawn in.
            auto* sample = new QLabel(QStringLiteral("1"), content);
            sample->setAlignment(Qt::AlignCenter);
            sample->setFixedSize(26, 26);
            sample->setFont(makeFont(view::Font{"Arial", 12, true}));
            sample->setStyleSheet(QStringLiteral("background:%1;color:%2;border:1px solid #808080;")
                                      .arg(toQColor(line.colour).name(), toQColor(line.text).name()));
            // Named for its colour: the line beside it says what the colour stands for.
            sample->setAccessibleName(QStringLiteral("Sample token, ") + words->text().section(QLatin1Char(':'), 0, 0));
            grid->addWidget(sample, row, 0, Qt::AlignTop);
            grid->addWidget(words, row, 1);
        } else {
            // No sample here, so the words span both columns.
            grid->addWidget(words, row, 0, 1, 2);
        }
        ++row;
    }
    // The empty row after the last takes all spare height, keeping the lines packed at the top.
    grid->setRowStretch(row, 1);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Room for the scroll bar is added so that it does not narrow the words when it appears.
    QSize want = content->sizeHint() + QSize(scroll->verticalScrollBar()->sizeHint().width(), 0);
    if (const QScreen* screen = owner != nullptr ? owner->screen() : nullptr) {
        // At most nine tenths of the screen each way: 1000 pixels of height allow 900.
        want = want.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    w->resize(want);
    return w;
}

}  // namespace kelvara::ui
