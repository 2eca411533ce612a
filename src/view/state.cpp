/*
 * Turns a simulation, or the moment a run's history shows, into the values a window draws: texts,
 * colours, places and flags for controls and menu entries. Two tables, built on first use, pair
 * the description's lists with their catalogue rows, so a reading walks list, table and state by
 * one index. The constructor fills the state from the description, and a reading then writes over
 * what the catalogue rows drive. The history's reading goes through the simulation's first and
 * then words the banner; dump writes a finished reading as text.
 */
#include "view/state.hpp"

#include "engine/message_kinds.hpp"
#include "engine/names.hpp"
#include "history/words.hpp"
#include "sim/catalogue.hpp"

#include <array>
#include <charconv>

namespace kelvara::view {
namespace {

// What drives a control, found once from its catalogue row so that a reading compares no strings.
struct Driver {
    const ControlFacts* facts = nullptr;
    Family family = Family::HiPanel;  // of a count box
};

// A control that is no count box keeps the default family, which does no harm because the reading
// uses the family only under Shows::CountBox. The row's address is kept, so factsOf must hand out
// rows that stay in place.
Driver driverOf(const Control& c) {
    Driver b{&factsOf(c.name)};
    if (const auto family = countBoxFamily(c.name)) b.family = *family;
    return b;
}

// Entry k belongs to controls()[k], an order ViewState::read relies on. The first call fills the
// list and later calls return the same one.
const std::vector<Driver>& drivers() {
    static const std::vector<Driver> all = [] {
        std::vector<Driver> out;
        for (const Control& c : controls()) out.push_back(driverOf(c));
        return out;
    }();
    return all;
}

const std::vector<const ControlFacts*>& menuDrivers() {
    static const std::vector<const ControlFacts*> all = [] {
        std::vector<const ControlFacts*> out;
        for (const MenuEntry& m : menu()) out.push_back(&factsOf(m.name));
        return out;
    }();
    return all;
}

// Formats in a local buffer and assigns, so the string's own storage is used again. The longest
// value, -9223372036854775808, takes 20 characters and fits the 24; if the conversion failed, the
// text would become empty.
void setNumber(std::string& text, long long v) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    text.assign(buf.data(), ec == std::errc{} ? end : buf.data());
}

void setText(std::string& text, std::string_view now) {
    if (text != now) text.assign(now);
}

}  // namespace

// Makes one state per control and menu entry, in list order, because read() indexes them without a
// check. What no reading writes, such as a token's width and height, keeps the value given here.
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
        const ControlFacts& facts = *driven[k].facts;
        switch (facts.shows) {
            case Shows::Nothing: break;
            case Shows::PanelCaption: setText(s.text, panelName(i)); break;
            case Shows::FireCounter: setNumber(s.text, panels.fireCount(i)); break;
            case Shows::FaultCounter: setNumber(s.text, panels.faultCount(i)); break;
            case Shows::FireLamp: s.lit = panels.fireLit(i); break;
            case Shows::FaultLamp: s.lit = panels.faultLit(i); break;
            case Shows::CountBox: {
                const Family f = driven[k].family;
                // A closed port shows an empty box, not 0, while the box's colour still comes from
                // the network.
                if (net.portClosed(i)) {
                    s.text.clear();
                } else {
                    setNumber(s.text, net.queueSize(i, f));
                }
                s.back = net.countColour(i, f);
                break;
            }
            case Shows::Token: {
                const auto& carried = net.linkMessage(i);
                if (carried) {
                    // Panels are counted from 0 inside and from 1 on the token: a message with
                    // source 0 shows "1".
                    setNumber(s.text, carried->msg.source + 1);
                } else {
                    s.text.clear();
                }
                // An empty token is set back to kind 0 and grey, so nothing of the message it last
                // carried stays in the reused state.
                s.carried = carried ? carried->msg.cond : i16{0};
                s.back = carried ? tokenColour(carried->msg.cond) : colour::kGrey;
                s.rect.left = net.tokenLeft(i);
                s.rect.top = net.tokenTop(i);
                break;
            }
            // A lesson plays in the demonstration's panel, its text in the box.
            case Shows::DemoText:
                // An open lesson comes before the demonstration's text, and the control's own
                // caption fills the box when the demonstration has none.
                setText(s.text, lesson.isOpen() ? lesson.text() : demo.text().empty() ? c.caption : demo.text());
                break;
            case Shows::TimeText: setText(s.text, timer.timeText()); break;
            case Shows::TimeLast: setText(s.text, timer.lastText()); break;
        }
        // A null function means the catalogue does not drive that flag, so it keeps its earlier
        // value: visible stays true, and enabled stays as the description gave it.
        if (facts.shown != nullptr) s.visible = facts.shown(sim, i);
        if (facts.enabled != nullptr) s.enabled = facts.enabled(sim, i);
        if (facts.forLesson != nullptr) s.lesson = facts.forLesson(sim, i);
    }

    const auto& entries = menuDrivers();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        MenuState& m = menu_[k];
        const ControlFacts& facts = *entries[k];
        const int i = view::menu()[k].index;
        if (facts.enabled != nullptr) m.enabled = facts.enabled(sim, i);
        if (facts.checked != nullptr) m.checked = facts.checked(sim, i);
    }
}

void ViewState::read(const History& history) {
    // The general reading comes first, so that the banner's text below is the last one written to
    // that control.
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
        // Only departures from the usual are written: a visible, enabled, unlit control ends after
        // its colour. The carried kind and the lesson flag are left out, so a difference in those
        // alone does not show in the text.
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
