#pragma once
// The History window: the run's events in plain words and a time line over the run kept, built
// from the window description's History table. It acts only through the run's history commands,
// handed to the main window, which renders both windows after each.

#include "engine/host.hpp"
#include "sim/history.hpp"
#include "view/history_view.hpp"

#include <QWidget>

#include <functional>
#include <string_view>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelvara::ui {

class EventList;
class EventModel;
class RowPainter;
class TimeLine;

class HistoryWindow : public QWidget {
public:
    // Carries out the history command of the control named `name` (with its time or moment).
    using Act = std::function<void(std::string_view name, Ms arg)>;

    HistoryWindow(const History& history, Act act, QWidget* parent);
    ~HistoryWindow() override;

    // Brings every control in line with the history: only what its view says changed.
    void render();
    // The selected rows' lines, oldest first, one a line (what Copy puts on the clipboard).
    [[nodiscard]] QString selectedText() const;
    // Copies the selected rows to the clipboard.
    void copySelected() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Back or Forward: Shift makes it one tick.
    void step(bool forward);
    // The list's current row moved (a click, the arrow keys): that event is shown.
    void listMoved(int row);

    const History& history_;
    Act act_;
    view::HistoryView view_;
    QLabel* time_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* now_ = nullptr;
    QPushButton* return_ = nullptr;
    TimeLine* line_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* panel_ = nullptr;
    EventList* list_ = nullptr;
    EventModel* model_ = nullptr;
    RowPainter* rows_ = nullptr;
    bool rendering_ = false;  // set while render() moves the time line, whose moves are not the user's
};

}  // namespace kelvara::ui
