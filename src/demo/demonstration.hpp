#pragma once
// The guided tour: seven steps, each a text, a pause during which the simulation keeps running,
// and actions made through the same handlers as the user's buttons and menus.

#include "control/run_control.hpp"
#include "engine/host.hpp"
#include "engine/network.hpp"
#include "links/link_faults.hpp"
#include "panels/multiple_events.hpp"
#include "panels/panels.hpp"

#include <cstdint>
#include <string>

namespace kelvara {

class Demonstration {
public:
    Demonstration(Network& net, Panels& panels, MultipleEvents& multi, LinkFaults& links, RunControl& run)
        : net_(net), panels_(panels), multi_(multi), links_(links), run_(run) {}
    void attach(Host* host) {
        host_ = host;
        tmrDemo_.attach(host);
    }

    void mnuDemo_Click();
    void cmdDemoRepeat_Click();
    void cmdDemoBack_Click();
    void cmdDemoNext_Click();
    void cmdEndDemo_Click();
    void tmrDemo_Timer();

    [[nodiscard]] std::uint8_t step() const { return DemoStep; }
    [[nodiscard]] std::uint8_t timedStep() const { return DemoTimedStep; }
    [[nodiscard]] bool frameVisible() const { return frameVisible_; }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] bool backEnabled() const { return backEnabled_; }
    [[nodiscard]] bool nextEnabled() const { return nextEnabled_; }
    [[nodiscard]] const Timer& timer() const { return tmrDemo_; }

private:
    // Waits n ms while events go on; false when this run of a step has been superseded (by a
    // newer step, End, or the program ending) and must do nothing more.
    bool pause(int ms, bool conditional, unsigned run);
    void runStep(unsigned run);

    Network& net_;
    Panels& panels_;
    MultipleEvents& multi_;
    LinkFaults& links_;
    RunControl& run_;
    Host* host_ = nullptr;

    std::uint8_t DemoStep = 0;
    std::uint8_t DemoTimedStep = 255;
    // Every request to run a step, and End, takes a new number; only the newest run acts.
    unsigned generation_ = 0;
    bool frameVisible_ = false;
    std::string text_ = "Text1";
    bool backEnabled_ = true;
    bool nextEnabled_ = true;
    Timer tmrDemo_{TimerId::Demo, 500, false};
};

}  // namespace kelvara
