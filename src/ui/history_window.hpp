#pragma once
// The History: the run's events in plain words and a time line over the run kept, built from the
// window description's History table; the main window hosts it as a pane beside or below the
// network. It acts only through the run's history commands, handed to the main window, which
// renders both after each.

#include "engine/host.hpp"
#include "history/history.hpp"
#include "view/history_view.hpp"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string_view>

class QComboBox;
class QLabel;
class QPushButton;

namespace kelvara::ui {

class ChartView;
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
    [[nodiscard]] ChartView* chart() const { return chart_; }
    // The scale the main window draws its controls at; the History's text follows it, as far as
    // the pane's width allows.
    void setScale(double scale);
    // The selected rows' lines, oldest first, one a line (what Copy puts on the clipboard).
    [[nodiscard]] QString selectedText() const;
    // Copies the selected rows to the clipboard.
    void copySelected() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the controls out for the pane's size: the design's places at one scale, with the
    // time line and the list stretched to the pane's width and the list down to its bottom.
    void layOut();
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
    ChartView* chart_ = nullptr;
    double scale_ = 1.0;
    RowPainter* rows_ = nullptr;
    bool rendering_ = false;  // set while render() moves the time line, whose moves are not the user's
};

}  // namespace kelvara::ui
