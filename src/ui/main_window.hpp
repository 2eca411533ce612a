#pragma once
// The one window of the program: widgets built from the window description, commands bound from
// the command table, and a render that brings every widget in line with the core's state.

#include "engine/host.hpp"
#include "history/history.hpp"
#include "history/run_file.hpp"
#include "view/state.hpp"

#include <QAccessible>
#include <QFont>
#include <QMainWindow>
#include <QPointer>

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class QAction;
class QSettings;
class QMenu;

namespace kelvara::ui {

class HistoryPane;
class HistoryWindow;
class MenuStyle;
class Surface;

class MainWindow : public QMainWindow, private QAccessible::ActivationObserver {
public:
    // host is the one the run's simulation runs on; after it starts ending nothing more is
    // dispatched. The window shows what history shows and performs its commands through it.
    MainWindow(History& history, Host& host);
    ~MainWindow() override;

    // Runs one event's handler on the core, then brings the widgets in line with its state.
    template <typename Handler>
    void dispatch(Handler&& handler) {
        if (host_.ending()) return;
        std::forward<Handler>(handler)();
        if (!host_.ending()) render();
    }
    void onTimer(TimerId id) {
        dispatch([this, id] { history_.onTimer(id); });
    }
    // Shows the core's state; touches only the widgets whose picture changed.
    void render();
    // Shows the window wholly on its screen's available area, centred, at its design size where
    // that fits and scaled down to fit where it does not (at the area's top-left corner if even
    // that cannot fit), and makes it active, so its shortcuts work even where no window manager
    // hands out the focus.
    void showCentred();
    // Opens the lesson in the file at path (the command line, "Open Lesson…", a file dropped on
    // the window). One that cannot be read or does not parse opens nothing: one message box says
    // why, and the running simulation goes on as it was.
    void openLessonFile(const QString& path);
    // Writes the document of a menu entry (Save Run…, Save as Lesson…, the exports) to path, by
    // temporary file and rename; cueEach is the lesson dialog's "a cue before each of my commands".
    // A failure says why in a message box and leaves an earlier file as it was; false then.
    bool saveDocumentAs(const DocumentCommand& doc, const QString& path, bool cueEach = false);
    // Where a window of this outer size goes on `area`: centred when it fits, else at its corner.
    static QPoint placeOn(const QSize& outer, const QRect& area);
    // The scale the controls are drawn at: 1 at the design size, larger or smaller as the window
    // is resized, fitted to its screen or shown full screen.
    [[nodiscard]] double scale() const { return scale_; }
    // Full screen with the controls scaled to fill it, and back (Extras, "Fit to Screen", F11).
    void toggleFitToScreen();
    // Writes the History's sequence chart to path (PNG for a name ending in .png, else SVG): of the
    // whole run kept, or of the ticks in view in the chart. "" when it is in place, else the reason.
    std::string saveChart(const QString& path, bool wholeRun);
    // Where the History pane stands and its size are kept in settings (the program's own; tests
    // give one in a scratch folder or none, and nothing is kept); nullptr keeps nothing.
    void rememberIn(QSettings* settings);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Follows the buttons' focus, so a panel that hides can hand the focus back.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A screen reader came or went. The controls' spoken names are kept only while one listens:
    // all of them are built when it comes, and then each changed one on the render that changes it.
    void accessibilityActiveChanged(bool active) override;
    void nameControls();
    void buildControls(Surface* client);
    // Places and sizes every control for the client area's present size: the design's twips at
    // one uniform scale, centred on the area.
    void fitToClient();
    // Scales the menu bar and its menus with the window: by the scale at which the design's client
    // area and the bar above it fill the window's present size.
    void fitMenuBar();
    // A menu entry of the window's own: the legend, fitting to the screen.
    void localCommand(const std::string& name);
    void showLegend();
    // Extras -> Save Chart: the span and the file asked for, then written.
    void chooseChartFile();
    // Carries out a command of the History window (its close box's "close" too) with its argument.
    void historyCommand(std::string_view name, Ms arg);
    // Opens, shows or hides the History pane as the history says, and renders it.
    void renderHistory();
    // Grows a window at its own size by the pane, where the screen has room.
    void makeRoomForHistory();
    // Ctrl+H: the focus goes to the History's first control that takes it; closing the History
    // gives it back to the control that had it before.
    void focusHistory();
    void returnFocusFromHistory();
    void savePanes();
    // F10: the menu bar opens at its first title, as a lone Alt press does.
    void openMenuBar();
    void buildMenu();
    // The keys of the control's commands in the table ("PgDown; Right"): taken while the focus is
    // on the network's buttons or its client area (eventFilter).
    void bindKeys(const Binding& control);
    // One submenu or one entry of the menu bar, put into `into` (the bar or a submenu).
    QMenu* addSubmenu(const view::MenuEntry& e, QWidget* into);
    QAction* addEntry(const view::MenuEntry& e, QWidget* into);
    // Carries out the command that the control bound to `control` raises now, as a click would.
    void perform(const Binding& control);
    // The entries that open a lesson: the text read here, then handed to the core.
    void openLessonEntry(const view::MenuEntry& entry);
    // Asks where to write the document of a menu entry, then writes it there.
    void saveDocument(const DocumentCommand& doc);
    void refuseSave(const QString& why);
    void openLessonText(std::string_view text, std::string_view name);
    void refuseLesson(const std::string& why);
    // Brings one widget in line with `now`; `shown` is what it shows, nullptr to set everything.
    void showControl(int control, const view::ControlState& now, const view::ControlState* shown);
    // A panel about to hide while it holds the focus gives it back to the button that had it
    // before the panel took it, if the user had put it there with the keyboard; otherwise to no
    // button, so that no stray key press can trigger a control the user never chose.
    void handFocusBack(QWidget* panel);
    // A button about to grey while it has the focus hands it to the next enabled button of its
    // panel in the tab order, round to the first, but never to End (a second Space on ▶ Next must
    // not end the lesson); to no button when none is left. It takes the focus back when it is
    // enabled again, if the focus has stayed where it went.
    void focusAfterGrey(QWidget* button);
    // The widget directly on the client area that holds w (w itself when it stands there).
    [[nodiscard]] QWidget* topContainer(QWidget* w) const;

    struct FocusHolder {
        QPointer<QWidget> widget;
        bool byKeyboard = false;
    };

    History& history_;
    Host& host_;
    // By the control's or menu entry's place in the description; nullptr for a submenu title.
    std::vector<QWidget*> widgets_;
    std::vector<QAction*> actions_;
    // What the widgets show, and the fresh reading compared with it.
    view::ViewState shown_;
    view::ViewState now_;
    // An assistive technology listens, so the controls' names follow their state.
    bool named_ = false;
    // Set until the first render, which then sets every widget whatever the cache says.
    bool renderAll_ = true;
    // A checkable menu entry flips its own mark when chosen; the core's value must go back on.
    bool menuStale_ = false;
    // The close box ends the program as "Exit" does: it is bound to that entry's command.
    const Binding* closeBox_ = nullptr;
    QWidget* client_ = nullptr;
    double scale_ = 1.0;
    QPoint offset_;  // where the scaled controls' area starts on the client area
    // The menu bar at the design size: its height and font, and the style its menus draw with. It
    // scales with the window as a whole (fitMenuBar), the controls with the client area below it.
    int barHeight_ = 0;
    QFont barFont_;
    MenuStyle* menuStyle_ = nullptr;
    QPointer<QWidget> legend_;
    // Built the first time History is opened.
    HistoryWindow* historyWindow_ = nullptr;
    HistoryPane* historyPane_ = nullptr;
    QAction* historyAction_ = nullptr;  // Extras → History, also bound in the legend's window
    QPointer<QWidget> beforeHistory_;
    QSize grownBy_;  // how much the window grew to make room for the History pane
    QSettings* settings_ = nullptr;
    // The button that has the focus now, and for each container on the client area the one that
    // had it when the focus entered that container from outside.
    FocusHolder focus_;
    std::unordered_map<const QWidget*, FocusHolder> focusBefore_;
    // The widgets other than buttons that raise a command when clicked (a panel's frame, a link's bar).
    std::unordered_map<const QObject*, const Binding*> clickable_;
    std::vector<std::pair<QKeyCombination, const Binding*>> keys_;
    // The button last greyed with the focus, and the one the focus went to.
    QPointer<QWidget> greyedFrom_;
    QPointer<QWidget> parkedOn_;
};

}  // namespace kelvara::ui
