#pragma once
// The one window of the program: every control of the simulated window, the menu bar, the
// binding of clicks, menu choices and ticks to the core, and rendering the core's state.

#include "sim/simulation.hpp"
#include "engine/host.hpp"
#include "engine/types.hpp"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

class QAction;
class QPushButton;

namespace kelvara::ui {

class Frame;
class Indicator;
class Outline;
class Picture;
class TextBox;

class MainWindow : public QMainWindow {
public:
    // host is the one the simulation runs on; after it starts ending nothing more is dispatched.
    MainWindow(Simulation& sim, Host& host);
    ~MainWindow() override;

    // Runs one event's handler on the core, then brings the widgets in line with its state.
    template <typename Handler>
    void dispatch(Handler&& handler) {
        if (host_.ending()) return;
        std::forward<Handler>(handler)();
        if (!host_.ending()) render();
    }
    void onTimer(TimerId id) {
        dispatch([this, id] { sim_.onTimer(id); });
    }
    // Shows the core's state; touches only the widgets whose picture changed.
    void render();
    // Shows the window centred on its screen and makes it active, so its shortcuts work even
    // where no window manager hands out the focus.
    void showCentred();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPanels(QWidget* client);
    void buildLinks(QWidget* client);
    void buildRunControl(QWidget* client);
    void buildDemo(QWidget* client);
    void buildTimer(QWidget* client);
    void buildMenu();
    template <typename Handler>
    void bind(QPushButton* button, Handler handler);
    template <typename Handler>
    void bind(QAction* action, Handler handler);

    void renderPanels();
    void renderLinks();
    void renderControls();

    Simulation& sim_;
    Host& host_;

    // Widgets, named in their objectName as the control and its index.
    std::array<Frame*, kPanels> fmPanel_{};
    std::array<QPushButton*, kPanels> cmdFire_{};
    std::array<QPushButton*, kPanels> cmdFault_{};
    std::array<QPushButton*, kPanels> cmdReset_{};
    std::array<TextBox*, kPanels> txtFire_{};
    std::array<TextBox*, kPanels> txtFault_{};
    std::array<TextBox*, kPanels> lblFault_{};
    std::array<Indicator*, kPanels * kPanels> shpFire_{};
    std::array<Indicator*, kPanels * kPanels> shpFault_{};
    std::array<std::array<TextBox*, kFamilies>, kPorts> countBox_{};
    std::array<Outline*, kLinks> shpLink_{};
    std::array<TextBox*, kLinks> txtLink_{};
    std::array<QPushButton*, kLinks> cmdBreakLink_{};
    std::array<QPushButton*, kLinks> cmdRestoreLink_{};
    QPushButton* cmdPause_ = nullptr;
    QPushButton* cmdStep_ = nullptr;
    QPushButton* cmdRestart_ = nullptr;
    QPushButton* cmdClear_ = nullptr;
    QWidget* fmDemo_ = nullptr;
    TextBox* txtDemo_ = nullptr;
    QPushButton* cmdDemoBack_ = nullptr;
    QPushButton* cmdDemoNext_ = nullptr;
    Frame* fmTime_ = nullptr;
    TextBox* txtTime_ = nullptr;
    TextBox* txtTimeLast_ = nullptr;
    QAction* mnuSlow_ = nullptr;
    QAction* mnuNormal_ = nullptr;
    QAction* mnuPing_ = nullptr;
    QAction* mnuTimer_ = nullptr;

    // What each widget shows, in the core's terms, so an unchanged value costs one comparison.
    struct CountShown {
        bool closed = false;
        int size = 0;
        Colour colour = colour::kGrey;
        friend bool operator==(const CountShown&, const CountShown&) = default;
    };
    struct TokenShown {
        int source = -1;  // -1 for an empty token
        Colour colour = colour::kGrey;
        friend bool operator==(const TokenShown&, const TokenShown&) = default;
    };
    struct Shown {
        std::array<std::string, kPanels> caption;
        std::array<long long, kPanels> fireCount{};
        std::array<long long, kPanels> faultCount{};
        std::array<bool, kPanels> faultLabel{};
        std::array<bool, kPanels * kPanels> fireLit{};
        std::array<bool, kPanels * kPanels> faultLit{};
        std::array<std::array<CountShown, kFamilies>, kPorts> count{};
        std::array<TokenShown, kLinks> token{};
        std::array<std::pair<i16, i16>, kLinks> tokenAt{};
        std::array<bool, kLinks> linkBroken{};
        std::uint8_t runButtons = 0;
        std::uint8_t menu = 0;
        bool demoVisible = false;
        std::uint8_t demoButtons = 0;
        std::string demoText;
        bool timeVisible = false;
        std::string timeText;
        std::string lastText;
    };
    Shown shown_;
    // Set until the first render, which then sets every widget whatever the cache says.
    bool renderAll_ = true;
    // A checkable menu entry flips its own mark when chosen; the core's value must go back on.
    bool menuStale_ = false;
};

}  // namespace kelvara::ui
