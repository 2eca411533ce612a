#pragma once
// The History window: the run's events in plain words and a time line over the run kept, built
// from the window description's History table. It acts only through the run's history commands,
// handed to the main window, which renders both windows after each.

#include "engine/host.hpp"
#include "sim/history.hpp"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string_view>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;

namespace kelvara::ui {

class ChartView;
class EventModel;
class TimeLine;

class HistoryWindow : public QWidget {
public:
    // Carries out the history command of the control named `name` (with its time or moment).
    using Act = std::function<void(std::string_view name, Ms arg)>;

    HistoryWindow(const History& history, Act act, QWidget* parent);
    ~HistoryWindow() override;

    // Brings every control in line with the history.
    void render();
    [[nodiscard]] ChartView* chart() const { return chart_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refilter();
    // Makes event number n the list's current row, when the filters let it show.
    void showInList(std::uint64_t n);

    const History& history_;
    Act act_;
    QLabel* time_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* forward_ = nullptr;
    QPushButton* now_ = nullptr;
    TimeLine* line_ = nullptr;
    QComboBox* kind_ = nullptr;
    QComboBox* panel_ = nullptr;
    QListView* list_ = nullptr;
    EventModel* model_ = nullptr;
    ChartView* chart_ = nullptr;
    bool rendering_ = false;  // set while render() moves the time line, whose moves are not the user's
};

}  // namespace kelvara::ui
