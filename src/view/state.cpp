#include "view/state.hpp"

#include "engine/message_kinds.hpp"
#include "sim/control_states.hpp"
#include "sim/words.hpp"

#include <array>
#include <charconv>

namespace kelvara::view {
namespace {

// What drives a control, found once from its name so that a reading compares no strings.
enum class Source : std::uint8_t {
    Fixed,
    PanelCaption,
    FireCounter,
    FaultCounter,
    FireLamp,
    FaultLamp,
    FaultLabel,
    CountBox,
    Bar,
    Token,
    BreakButton,
    RestoreButton,
    Pause,
    Step,
    Restart,
    DemoFrame,
    DemoText,
    DemoBack,
    DemoNext,
    DemoEnd,
    DemoLogo,
    TimeFrame,
    TimeText,
    TimeLast,
    Choice,
    PastBanner,
};

struct Driver {
    Source source = Source::Fixed;
    Family family = Family::HiPanel;  // of a count box
};

Driver driverOf(const Control& c) {
    struct Named {
        std::string_view name;
        Source source;
    };
    static constexpr std::array<Named, 24> kNamed{{
        {"lblHistoryPast", Source::PastBanner},
        {"fmPanel", Source::PanelCaption},
        {"txtFire", Source::FireCounter},
        {"txtFault", Source::FaultCounter},
        {"shpFire", Source::FireLamp},
        {"shpFault", Source::FaultLamp},
        {"lblFault", Source::FaultLabel},
        {"shpLink", Source::Bar},
        {"txtLink", Source::Token},
        {"cmdBreakLink", Source::BreakButton},
        {"cmdRestoreLink", Source::RestoreButton},
        {"cmdPause", Source::Pause},
        {"cmdStep", Source::Step},
        {"cmdRestart", Source::Restart},
        {"fmDemo", Source::DemoFrame},
        {"txtDemo", Source::DemoText},
        {"cmdDemoBack", Source::DemoBack},
        {"cmdDemoNext", Source::DemoNext},
        {"cmdEndDemo", Source::DemoEnd},
        {"picLogo", Source::DemoLogo},
        {"fmTime", Source::TimeFrame},
        {"txtTime", Source::TimeText},
        {"txtTimeLast", Source::TimeLast},
        {"cmdChoice", Source::Choice},
    }};
    Driver b;
    for (const auto& n : kNamed) {
        if (n.name == c.name) b.source = n.source;
    }
    if (const auto family = countBoxFamily(c.name)) {
        b.source = Source::CountBox;
        b.family = *family;
    }
    return b;
}

const std::vector<Driver>& drivers() {
    static const std::vector<Driver> all = [] {
        std::vector<Driver> out;
        for (const Control& c : controls()) out.push_back(driverOf(c));
        return out;
    }();
    return all;
}

void setNumber(std::string& text, long long v) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    text.assign(buf.data(), ec == std::errc{} ? end : buf.data());
}

void setText(std::string& text, std::string_view now) {
    if (text != now) text.assign(now);
}

}  // namespace

ViewState::ViewState() {
    for (const Control& c : view::controls()) {
        ControlState s;
        s.text = std::string(c.caption);
        s.back = c.back;
        s.rect = c.rect;
        s.enabled = c.enabled;
        controls_.push_back(std::move(s));
    }
    menu_.resize(view::menu().size());
}

void ViewState::read(const Simulation& sim) {
    const Network& net = sim.net;
    const Panels& panels = sim.panels;
    const Demonstration& demo = sim.demo;
    const LessonPlayer& lesson = sim.lesson;
    const EventTimer& timer = sim.eventTimer;
    const auto all = view::controls();
    const auto& driven = drivers();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const Control& c = all[k];
        ControlState& s = controls_[k];
        const int i = c.index;
        switch (driven[k].source) {
            case Source::Fixed: break;
            case Source::PanelCaption: setText(s.text, panelName(i)); break;
            case Source::FireCounter: setNumber(s.text, panels.fireCount(i)); break;
            case Source::FaultCounter: setNumber(s.text, panels.faultCount(i)); break;
            case Source::FireLamp: s.lit = panels.fireLit(i); break;
            case Source::FaultLamp: s.lit = panels.faultLit(i); break;
            case Source::FaultLabel: s.visible = panels.networkFault(i); break;
            case Source::CountBox: {
                const Family f = driven[k].family;
                if (net.portClosed(i)) {
                    s.text.clear();
                } else {
                    setNumber(s.text, net.queueSize(i, f));
                }
                s.back = net.countColour(i, f);
                break;
            }
            case Source::Bar: s.visible = barShown(sim, i); break;
            case Source::Token: {
                const auto& carried = net.linkMessage(i);
                if (carried) {
                    setNumber(s.text, carried->msg.source + 1);
                } else {
                    s.text.clear();
                }
                s.carried = carried ? carried->msg.cond : i16{0};
                s.back = carried ? tokenColour(carried->msg.cond) : colour::kGrey;
                s.rect.left = net.tokenLeft(i);
                s.rect.top = net.tokenTop(i);
                s.visible = tokenShown(sim, i);
                break;
            }
            case Source::BreakButton: s.visible = breakShown(sim, i); break;
            case Source::RestoreButton: s.visible = restoreShown(sim, i); break;
            case Source::Pause: s.enabled = pauseEnabled(sim); break;
            case Source::Step: s.enabled = stepEnabled(sim); break;
            case Source::Restart: s.enabled = restartEnabled(sim); break;
            // A lesson plays in the demonstration's panel, its text in the box.
            case Source::DemoFrame: s.visible = demoPanelShown(sim); break;
            case Source::DemoText:
                setText(s.text, lesson.isOpen() ? lesson.text() : demo.text().empty() ? c.caption : demo.text());
                break;
            case Source::DemoBack: s.enabled = previousEnabled(sim); break;
            case Source::DemoNext:
                s.enabled = nextEnabled(sim);
                s.lesson = lesson.atTask();
                break;
            case Source::DemoEnd: s.lesson = lesson.isOpen(); break;
            case Source::DemoLogo: s.visible = demoLogoShown(sim); break;
            case Source::TimeFrame: s.visible = timerPanelShown(sim); break;
            case Source::TimeText: setText(s.text, timer.timeText()); break;
            case Source::TimeLast: setText(s.text, timer.lastText()); break;
            case Source::Choice: s.visible = choiceShown(sim, i); break;
            case Source::PastBanner: s.visible = sim.past; break;
        }
    }

    static const int slow = findMenuEntry("mnuSlow");
    static const int normal = findMenuEntry("mnuNormal");
    static const int ping = findMenuEntry("mnuPing");
    static const int timerEntry = findMenuEntry("mnuTimer");
    for (const int speed : {slow, normal}) menu_[static_cast<std::size_t>(speed)].enabled = speedEntriesEnabled(sim);
    menu_[static_cast<std::size_t>(slow)].checked = slowChecked(sim);
    menu_[static_cast<std::size_t>(normal)].checked = normalChecked(sim);
    menu_[static_cast<std::size_t>(ping)].checked = pingsChecked(sim);
    menu_[static_cast<std::size_t>(timerEntry)].enabled = timerEntryEnabled(sim);
}

void ViewState::read(const History& history) {
    read(history.shown());
    static const int banner = findControl("lblHistoryPast");
    ControlState& s = controls_[static_cast<std::size_t>(banner)];
    if (history.inPast()) {
        std::string text = "Showing " + words::clock(history.shownTime()) + " \u2014 the run is paused. ";
        text += history.hasRunLeft() ? "Now returns to the live run; Return brings back the run you left."
                                     : "Now returns to the live run.";
        setText(s.text, text);
    }
}

std::string dump(const ViewState& state) {
    std::string out;
    const auto all = controls();
    for (std::size_t k = 0; k < all.size(); ++k) {
        const ControlState& s = state.controls()[k];
        const RectTw& r = s.rect;
        out += all[k].fullName() + " at " + std::to_string(r.left) + "," + std::to_string(r.top) + " size " +
               std::to_string(r.width) + "x" + std::to_string(r.height) + " \"" + s.text + "\" back " +
               palette::name(s.back);
        if (!s.visible) out += " hidden";
        if (!s.enabled) out += " disabled";
        if (s.lit) out += " lit";
        out += '\n';
    }
    const auto entries = menu();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const MenuState& m = state.menu()[k];
        out += entries[k].fullName();
        if (!m.enabled) out += " disabled";
        if (m.checked) out += " checked";
        out += '\n';
    }
    return out;
}

}  // namespace kelvara::view
