#pragma once
// A window on a simulation of its own, on the virtual clock, for the window tests.

#include "sim_fixture.hpp"
#include "ui/main_window.hpp"
#include "ui/widgets.hpp"

#include <QAccessible>
#include <QAction>
#include <QPushButton>
#include <QString>

#include <functional>

namespace kelvara::test {

struct WindowRig {
    // The offscreen platform has no accessibility bridge; the rig plays a screen reader that
    // connects as soon as the window is up, unless told there is none.
    explicit WindowRig(bool screenReader = true) {
        if (screenReader) QAccessible::setActive(true);
    }
    VirtualSim vs;
    ui::MainWindow window{*vs.history, vs.host};

    template <typename W = QWidget>
    W* find(const QString& name) {
        auto* w = window.findChild<W*>(name);
        if (w == nullptr) qFatal("no control %s", qPrintable(name));
        return w;
    }
    QString text(const QString& name) {
        QObject* o = find<QObject>(name);
        if (auto* b = qobject_cast<QPushButton*>(o)) return b->text();
        if (auto* t = dynamic_cast<ui::TextBox*>(o)) return t->text();
        if (auto* f = dynamic_cast<ui::Frame*>(o)) return f->caption();
        return {};
    }
    QColor background(const QString& name) { return dynamic_cast<ui::TextBox*>(find(name))->background(); }
    bool lit(const QString& name) { return dynamic_cast<ui::Indicator*>(find(name))->lit(); }
    QAction* action(const QString& name) { return find<QAction>(name); }
    // The accessible name of the control named `name`.
    QString name(const char* control) { return find(QString::fromLatin1(control))->accessibleName(); }
    // Runs the virtual clock as the window's own timer events would, and renders once after.
    void run(const std::function<void()>& f) { window.dispatch(f); }
};

}  // namespace kelvara::test
