#include "trace/report.hpp"

#include "engine/message_kinds.hpp"
#include "engine/topology.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace kelvara::trace {
namespace {

std::string panelName(int p) {
    std::string name(1, 'P');
    name += std::to_string(p + 1);
    return name;
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string xmlText(std::string_view s) {
    std::string out;
    for (char ch : s) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

// Ticks from sending until the last other panel took the message, if every one did.
std::optional<Tick> lastDelay(const SentMessage& m) {
    Tick last = -1;
    for (int p = 0; p < kPanels; ++p) {
        if (p == m.msg.source) continue;
        if (m.reached[p] < 0) return std::nullopt;
        last = std::max(last, m.reached[p]);
    }
    return last - m.sent;
}

// The panels other than the sender that never took the message.
std::vector<int> neverReached(const SentMessage& m) {
    std::vector<int> out;
    for (int p = 0; p < kPanels; ++p) {
        if (p != m.msg.source && m.reached[p] < 0) out.push_back(p);
    }
    return out;
}

// The panel at the end of a link a copy arrived at, and the one it left from.
int receiver(const Delivery& d) { return d.panel; }
int sender(const Delivery& d) {
    const int port = LinkEndPort[d.link][d.direction == 1 ? 2 : 0];
    return panelOfPort(port);
}

}  // namespace

const char* receiptWord(Receipt r) {
    switch (r) {
        case Receipt::Acted: return "acted";
        case Receipt::Passed: return "passed";
        case Receipt::Second: return "second";
        case Receipt::Reflected: return "reflected";
        case Receipt::Home: return "home";
    }
    return "?";
}

const char* onwardWord(Onward o) {
    switch (o) {
        case Onward::Forwarded: return "forwarded";
        case Onward::Bounced: return "bounced";
        case Onward::Dropped: return "dropped";
        case Onward::Ended: return "ended";
    }
    return "?";
}

const char* kindWord(i16 c) {
    const MessageKind* kind = kindOf(c);
    return kind != nullptr ? kind->word : "other";
}

std::string eventLine(const Event& e) {
    std::string line = std::to_string(e.tick);
    if (e.isAction) {
        line += " action " + e.action.words;
        if (!e.action.ignored.empty()) line += " (ignored: " + e.action.ignored + ")";
        return line;
    }
    const Delivery& d = e.delivery.delivery;
    line += " L" + std::to_string(d.link) + (d.direction == 1 ? " A " : " B ") + panelName(d.panel) + " \"" +
            d.copy.msg.text() + "\" " + receiptWord(d.receipt) + " " + onwardWord(d.onward);
    return line;
}

void printText(std::ostream& out, const TraceResult& r) {
    for (const auto& e : r.events) out << eventLine(e) << '\n';
    out << "summary\n";
    for (const auto& m : r.messages) {
        out << "message " << panelName(m.msg.source) << " seq " << m.msg.sequence << ' ' << kindWord(m.msg.cond)
            << " sent " << m.sent << " last ";
        if (const auto d = lastDelay(m)) {
            out << '+' << *d;
        } else {
            out << '-';
        }
        out << " never ";
        const auto never = neverReached(m);
        if (never.empty()) out << '-';
        for (std::size_t i = 0; i < never.size(); ++i) out << (i > 0 ? "," : "") << panelName(never[i]);
        out << '\n';
    }
    out << "quiet ";
    if (r.quietSince) {
        out << *r.quietSince << '\n';
    } else {
        out << "-\n";
    }
    for (int p = 0; p < kPanels; ++p) {
        const auto& s = r.panels[p];
        out << "panel " << panelName(p) << " fires " << s.fires << " faults " << s.faults << " label "
            << (s.faultLabel ? "Fault" : "-") << '\n';
    }
    out << "end tick " << r.endTick << " time " << formatMs(r.endTime) << (r.exited ? " exit" : "") << '\n';
}

void printJson(std::ostream& out, const TraceResult& r) {
    for (const auto& e : r.events) {
        out << "{\"tick\":" << e.tick << ",\"ms\":" << e.time;
        if (e.isAction) {
            out << ",\"type\":\"action\",\"line\":" << e.action.line << ",\"action\":" << jsonString(e.action.words);
            if (!e.action.ignored.empty()) out << ",\"ignored\":" << jsonString(e.action.ignored);
        } else {
            const Delivery& d = e.delivery.delivery;
            out << ",\"type\":\"delivery\",\"link\":" << d.link << ",\"end\":\"" << (d.direction == 1 ? 'A' : 'B')
                << "\",\"panel\":" << d.panel + 1 << ",\"message\":" << jsonString(d.copy.msg.text())
                << ",\"receipt\":\"" << receiptWord(d.receipt) << "\",\"onward\":\"" << onwardWord(d.onward)
                << "\",\"departed\":" << e.delivery.departed;
        }
        out << "}\n";
    }
    for (const auto& m : r.messages) {
        out << "{\"type\":\"message\",\"source\":" << m.msg.source + 1 << ",\"sequence\":" << m.msg.sequence
            << ",\"kind\":\"" << kindWord(m.msg.cond) << "\",\"message\":" << jsonString(m.msg.text())
            << ",\"sent\":" << m.sent << ",\"last\":";
        if (const auto d = lastDelay(m)) {
            out << *d;
        } else {
            out << "null";
        }
        out << ",\"never\":[";
        const auto never = neverReached(m);
        for (std::size_t i = 0; i < never.size(); ++i) out << (i > 0 ? "," : "") << never[i] + 1;
        out << "]}\n";
    }
    out << "{\"type\":\"quiet\",\"tick\":";
    if (r.quietSince) {
        out << *r.quietSince;
    } else {
        out << "null";
    }
    out << "}\n";
    for (int p = 0; p < kPanels; ++p) {
        const auto& s = r.panels[p];
        out << "{\"type\":\"panel\",\"panel\":" << p + 1 << ",\"fires\":" << s.fires << ",\"faults\":" << s.faults
            << ",\"faultLabel\":" << (s.faultLabel ? "true" : "false") << "}\n";
    }
    out << "{\"type\":\"end\",\"tick\":" << r.endTick << ",\"ms\":" << r.endTime
        << ",\"exited\":" << (r.exited ? "true" : "false") << "}\n";
}

void printSvg(std::ostream& out, const TraceResult& r) {
    // The ring unrolled: P1 P2 P3 P6 P5 P4 and P1 again, so every link joins two neighbouring
    // columns (link 4-1 runs between the last two).
    static constexpr int kColumnOfPanel[kPanels] = {0, 1, 2, 5, 4, 3};
    static constexpr int kColumnPanels[7] = {0, 1, 2, 5, 4, 3, 0};
    const auto column = [](int panel, int link) { return link == 5 && panel == 0 ? 6 : kColumnOfPanel[panel]; };

    constexpr double kLeft = 180;
    constexpr double kColumnWidth = 110;
    constexpr double kTop = 50;
    const Tick span = std::max<Tick>(r.endTick, 1);
    // Short runs get room to read each hop; long ones are squeezed into a page of reasonable height.
    const double perTick = std::clamp(2400.0 / static_cast<double>(span), 0.05, 4.0);
    const double height = kTop + static_cast<double>(span) * perTick + 30;
    const double width = kLeft + 6 * kColumnWidth + 60;
    const auto x = [&](int col) { return kLeft + col * kColumnWidth; };
    const auto y = [&](Tick t) { return kTop + static_cast<double>(t) * perTick; };

    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"11\">\n",
                  width, height, width, height);
    out << buf;
    out << "<rect width=\"100%\" height=\"100%\" fill=\"#1e2030\"/>\n";
    for (int c = 0; c < 7; ++c) {
        std::snprintf(
            buf, sizeof buf,
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#5a5f7a\" stroke-width=\"1\"/>\n"
            "<text x=\"%.1f\" y=\"%.1f\" fill=\"#e0e0f0\" text-anchor=\"middle\" font-size=\"13\">P%d</text>\n",
            x(c), kTop, x(c), height - 20, x(c), kTop - 14, kColumnPanels[c] + 1);
        out << buf;
    }

    // Actions at one tick share one marker and label.
    std::map<Tick, std::string> actions;
    for (const auto& e : r.events) {
        if (!e.isAction) continue;
        auto& label = actions[e.tick];
        if (label.size() > 60) continue;
        label += (label.empty() ? "" : "; ") + e.action.words;
        if (label.size() > 60) label = label.substr(0, 57) + "...";
    }
    for (const auto& [tick, label] : actions) {
        std::snprintf(
            buf, sizeof buf,
            "<line x1=\"8\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#9aa0c0\" stroke-dasharray=\"2,3\"/>\n",
            y(tick), x(6), y(tick));
        out << buf;
        std::snprintf(buf, sizeof buf, "<text x=\"8\" y=\"%.1f\" fill=\"#c8cce0\">%lld ", y(tick) - 3,
                      static_cast<long long>(tick));
        out << buf << xmlText(label) << "</text>\n";
    }

    for (const auto& e : r.events) {
        if (e.isAction) continue;
        const Delivery& d = e.delivery.delivery;
        const Colour c = tokenColour(d.copy.msg.cond);
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        const std::string stroke = buf;
        const double x1 = x(column(sender(d), d.link));
        const double x2 = x(column(receiver(d), d.link));
        std::snprintf(buf, sizeof buf,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1.5\"%s>", x1,
                      y(e.delivery.departed), x2, y(e.tick), stroke.c_str(),
                      d.copy.reflected ? " stroke-dasharray=\"5,3\"" : "");
        out << buf << "<title>" << xmlText(eventLine(e)) << "</title></line>\n";
        if (d.receipt == Receipt::Acted) {
            std::snprintf(buf, sizeof buf, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n", x2, y(e.tick),
                          stroke.c_str());
            out << buf;
        } else if (d.onward == Onward::Dropped) {
            std::snprintf(buf, sizeof buf,
                          "<text x=\"%.1f\" y=\"%.1f\" fill=\"#ff6060\" text-anchor=\"middle\" "
                          "font-size=\"14\">&#x2715;</text>\n",
                          x2, y(e.tick) + 5);
            out << buf;
        }
    }
    out << "</svg>\n";
}

}  // namespace kelvara::trace
