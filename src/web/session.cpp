#include "web/session.hpp"

#include "sim/commands.hpp"
#include "view/export.hpp"
#include "view/pixels.hpp"

#include <array>
#include <charconv>

namespace kelvara::web {
namespace {

void appendInt(std::string& out, long long v) {
    std::array<char, 24> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), ec == std::errc{} ? end : buf.data());
}

const char* boolean(bool b) { return b ? "true" : "false"; }

// The fields of one control that differ between was and now (all of them when everything),
// as the members of a JSON object; nothing when none differs.
void appendControl(std::string& out, int index, const view::ControlState& was, const view::ControlState& now,
                   bool everything) {
    std::string fields;
    const auto field = [&fields](const char* name) {
        fields += fields.empty() ? "\"" : ",\"";
        fields += name;
        fields += "\":";
    };
    if (everything || now.text != was.text) {
        field("text");
        fields += view::jsonString(now.text);
    }
    if (everything || now.back != was.back) {
        field("back");
        fields += view::jsonString(view::palette::name(now.back));
    }
    if (everything || now.rect != was.rect) {
        // The one rounding of the description, so the page places a token where the window does.
        const view::PixelRect px = view::pixelsOf(view::controls()[static_cast<std::size_t>(index)].kind, now.rect);
        field("rect");
        fields += '[';
        for (const int v : {px.x, px.y, px.width, px.height}) {
            if (fields.back() != '[') fields += ',';
            appendInt(fields, v);
        }
        fields += ']';
    }
    if (everything || now.visible != was.visible) {
        field("visible");
        fields += boolean(now.visible);
    }
    if (everything || now.enabled != was.enabled) {
        field("enabled");
        fields += boolean(now.enabled);
    }
    if (everything || now.lit != was.lit) {
        field("lit");
        fields += boolean(now.lit);
    }
    if (fields.empty()) return;
    if (out.back() != '[') out += ',';
    out += '[';
    appendInt(out, index);
    out += ",{";
    out += fields;
    out += "}]";
}

}  // namespace

Session::Session() : host_(std::make_unique<BrowserHost>()), history_(std::make_unique<History>(*host_)) {
    host_->setTimerSink([this](TimerId id) { history_->onTimer(id); });
}

bool Session::perform(std::string_view name) { return history_->perform(name); }

const std::string& Session::changes() {
    now_.read(history_->shown());
    changes_.assign("{\"controls\":[");
    const auto controls = now_.controls();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        appendControl(changes_, static_cast<int>(i), shown_.controls()[i], controls[i], everything_);
    }
    changes_ += "],\"menu\":[";
    const auto menu = now_.menu();
    for (std::size_t k = 0; k < menu.size(); ++k) {
        const view::MenuState& m = menu[k];
        if (!everything_ && m == shown_.menu()[k]) continue;
        if (changes_.back() != '[') changes_ += ',';
        changes_ += '[';
        appendInt(changes_, static_cast<long long>(k));
        changes_ += ',';
        changes_ += boolean(m.enabled);
        changes_ += ',';
        changes_ += boolean(m.checked);
        changes_ += ']';
    }
    changes_ += "],\"ended\":";
    changes_ += boolean(host_->ending());
    changes_ += '}';
    std::swap(shown_, now_);
    everything_ = false;
    return changes_;
}

}  // namespace kelvara::web
