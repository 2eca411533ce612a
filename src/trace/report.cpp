/*
 * Formats a run as lines of text or JSON: events, one summary line per message, and the closing
 * totals. TracePrinter writes event lines at once but hands message lines to SentOrder, which
 * sorts them by message number through a spool, because they may arrive out of order and belong
 * after the events. Its end() then prints the sorted lines and the totals. printText() and
 * printJson() build the same lines from a run held in memory, so a change to an append function
 * shows in both paths.
 */
#include "trace/report.hpp"

#include "engine/message_kinds.hpp"
#include "engine/topology.hpp"
#include "view/export.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kelvara::trace {

using view::appendJsonString;

namespace {

// Ticks from sending until the last other panel took the message, if every one did.
std::optional<Tick> lastDelay(const SentMessage& m) {
    // A negative entry in reached means that the panel has not taken the message, and one such
    // panel is enough to give no delay. With sent 100 and the others reached at 130 and 170, the
    // result is 70.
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
        // The same test as in lastDelay(), so a message has a last delay exactly when this list is
        // empty.
        if (p != m.msg.source && m.reached[p] < 0) out.push_back(p);
    }
    return out;
}

// " L<link> <A|B> P<panel> "<message>" ": where a copy arrived or was sent again.
void appendPlace(std::string& line, int link, bool endA, int panel, const Message& m) {
    line += " L";
    line += std::to_string(link);
    line += endA ? " A " : " B ";
    appendPanel(line, panel);
    line += " \"";
    line += m.text();
    line += "\" ";
}

// The same in JSON, after the event's type.
void appendPlaceJson(std::string& line, const char* type, int link, bool endA, int panel, const Message& m) {
    line += ",\"type\":\"";
    line += type;
    line += "\",\"link\":";
    line += std::to_string(link);
    line += ",\"end\":\"";
    line += endA ? 'A' : 'B';
    line += "\",\"panel\":";
    // Panels are counted from 0 in the program and from 1 in the JSON, so index 0 is written as 1.
    line += std::to_string(panel + 1);
    line += ",\"message\":";
    appendJsonString(line, m.text());
}

// "12.350s": an expect's moment, to the millisecond.
std::string seconds(Ms ms) {
    char buf[32];
    // The remainder is padded to three digits: 12005 ms gives "12.005s", not "12.5s".
    std::snprintf(buf, sizeof buf, "%lld.%03llds", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return buf;
}

// Appends one event without a line end; the caller adds it. The flags are tested in the order
// check, note, action, resent, and the first one set decides the form; an event with none of them
// is a delivery. The tick must stay first and be followed by one space, because the tally of
// failed expects cuts the line after its first space.
void appendEvent(std::string& line, const Event& e) {
    line += std::to_string(e.tick);
    if (e.isCheck) {
        line += ' ';
        line += e.check.keyword;
        line += ' ';
        line += e.check.condition;
        if (e.check.held) {
            line += " holds";
        } else {
            // The moment and the reason are given for a failed check alone; the JSON form gives
            // both for a check that held as well.
            line += " failed at " + seconds(e.time) + ": " + e.check.why;
        }
        return;
    }
    if (e.isNote) {
        // "note say "..."": no other line has "note" there, and the words stay on one line.
        line += " note ";
        line += e.action.words;
        // This one note carries no text. The words are compared exactly, here and in
        // appendEventJson(), so a new wording must be changed in both.
        if (e.action.words != "wait for next") {
            line += ' ';
            appendJsonString(line, e.action.text);
        }
        return;
    }
    if (e.isAction) {
        line += " action ";
        line += e.action.words;
        if (!e.action.ignored.empty()) {
            line += " (ignored: ";
            line += e.action.ignored;
            line += ')';
        }
        return;
    }
    if (e.isResent) {
        const Resend& r = e.resent;
        // For a resend, end 0 is shown as A; for a delivery below, end 1 is. The JSON form follows
        // the same rule, and the two must stay in step.
        appendPlace(line, r.link, r.end == 0, r.panel, r.copy.msg);
        line += "resent ";
        line += onwardWord(r.onward);
        return;
    }
    const Delivery& d = e.delivery.delivery;
    appendPlace(line, d.link, d.end == 1, d.panel, d.copy.msg);
    line += receiptWord(d.receipt);
    line += ' ';
    line += onwardWord(d.onward);
}

// Appends one object without a line end, testing the flags in the same order as appendEvent(). The
// tick and the time come first in every object, so each later field can begin with a comma.
void appendEventJson(std::string& line, const Event& e) {
    line += "{\"tick\":";
    line += std::to_string(e.tick);
    line += ",\"ms\":";
    line += std::to_string(e.time);
    if (e.isCheck) {
        line += ",\"type\":\"";
        // The keyword itself becomes the type and is not escaped, so it has to be a word without
        // quotes or backslashes. The condition and the reason go through appendJsonString().
        line += e.check.keyword;
        line += "\",\"line\":";
        line += std::to_string(e.check.line);
        line += ",\"condition\":";
        appendJsonString(line, e.check.condition);
        line += e.check.held ? ",\"holds\":true,\"why\":" : ",\"holds\":false,\"why\":";
        appendJsonString(line, e.check.why);
    } else if (e.isNote) {
        line += ",\"type\":\"note\",\"line\":";
        line += std::to_string(e.action.line);
        line += ",\"note\":";
        appendJsonString(line, e.action.words);
        if (e.action.words != "wait for next") {
            line += ",\"text\":";
            appendJsonString(line, e.action.text);
        }
    } else if (e.isAction) {
        line += ",\"type\":\"action\",\"line\":";
        line += std::to_string(e.action.line);
        line += ",\"action\":";
        appendJsonString(line, e.action.words);
        if (!e.action.ignored.empty()) {
            line += ",\"ignored\":";
            appendJsonString(line, e.action.ignored);
        }
    } else if (e.isResent) {
        const Resend& r = e.resent;
        appendPlaceJson(line, "resent", r.link, r.end == 0, r.panel, r.copy.msg);
        line += ",\"onward\":\"";
        line += onwardWord(r.onward);
        line += '"';
    } else {
        const Delivery& d = e.delivery.delivery;
        appendPlaceJson(line, "delivery", d.link, d.end == 1, d.panel, d.copy.msg);
        line += ",\"receipt\":\"";
        line += receiptWord(d.receipt);
        line += "\",\"onward\":\"";
        line += onwardWord(d.onward);
        line += "\",\"departed\":";
        line += std::to_string(e.delivery.departed);
    }
    line += '}';
}

// Appends one summary line without its line end. Sent at 100 and taken last at 170, a message
// reads "sent 100 last +70 never -"; if a panel missed it, "last" is "-" and the missing panels
// follow "never", joined by commas.
void appendMessage(std::string& line, const SentMessage& m) {
    line += "message ";
    appendPanel(line, m.msg.source);
    line += " seq ";
    line += std::to_string(m.msg.sequence);
    line += ' ';
    line += kindWord(m.msg.cond);
    line += " sent ";
    line += std::to_string(m.sent);
    line += " last ";
    // This tests whether there is a delay, not its value, so a delay of 0 is still printed as
    // "+0".
    if (const auto d = lastDelay(m)) {
        line += '+';
        line += std::to_string(*d);
    } else {
        line += '-';
    }
    line += " never ";
    const auto never = neverReached(m);
    if (never.empty()) line += '-';
    for (std::size_t i = 0; i < never.size(); ++i) {
        if (i > 0) line += ',';
        appendPanel(line, never[i]);
    }
}

void appendMessageJson(std::string& line, const SentMessage& m) {
    line += "{\"type\":\"message\",\"source\":";
    line += std::to_string(m.msg.source + 1);
    line += ",\"sequence\":";
    line += std::to_string(m.msg.sequence);
    line += ",\"kind\":\"";
    line += kindWord(m.msg.cond);
    line += "\",\"message\":";
    appendJsonString(line, m.msg.text());
    line += ",\"sent\":";
    line += std::to_string(m.sent);
    line += ",\"last\":";
    // A message that some panel missed has null here and that panel's number in the list below.
    if (const auto d = lastDelay(m)) {
        line += std::to_string(*d);
    } else {
        line += "null";
    }
    line += ",\"never\":[";
    const auto never = neverReached(m);
    for (std::size_t i = 0; i < never.size(); ++i) {
        if (i > 0) line += ',';
        line += std::to_string(never[i] + 1);
    }
    line += "]}";
}

// Unlike the functions for events and messages, this one writes several lines and ends each of
// them itself, so callers add nothing after it.
void appendEnd(std::string& out, const RunEnd& r) {
    out += "quiet ";
    // A missing tick prints as "-", which keeps it apart from a run quiet since tick 0.
    out += r.quietSince ? std::to_string(*r.quietSince) : "-";
    out += '\n';
    for (int p = 0; p < kPanels; ++p) {
        const auto& s = r.panels[p];
        out += "panel ";
        appendPanel(out, p);
        out += " fires " + std::to_string(s.fires) + " faults " + std::to_string(s.faults) + " label ";
        out += s.faultLabel ? "Fault" : "-";
        out += '\n';
    }
    // A run in which no expect was decided gets no such line.
    if (r.expectsHeld + r.expectsFailed > 0) {
        out += "expects " + std::to_string(r.expectsHeld) + " held " + std::to_string(r.expectsFailed) + " failed\n";
    }
    out += "end tick " + std::to_string(r.endTick) + " time " + formatMs(r.endTime);
    if (r.exited) out += " exit";
    out += '\n';
    if (r.error) {
        out += "stopped: " + r.error->message + " (line " + std::to_string(r.error->line) + ")\n";
    }
}

// Writes the totals in the order of appendEnd(), one object a line, each with its line end. The
// stop error also gives its column here, which the text form leaves out.
void appendEndJson(std::string& out, const RunEnd& r) {
    out += "{\"type\":\"quiet\",\"tick\":";
    out += r.quietSince ? std::to_string(*r.quietSince) : "null";
    out += "}\n";
    for (int p = 0; p < kPanels; ++p) {
        const auto& s = r.panels[p];
        out += "{\"type\":\"panel\",\"panel\":" + std::to_string(p + 1) + ",\"fires\":" + std::to_string(s.fires) +
               ",\"faults\":" + std::to_string(s.faults) + ",\"faultLabel\":" + (s.faultLabel ? "true" : "false") +
               "}\n";
    }
    if (r.expectsHeld + r.expectsFailed > 0) {
        out += "{\"type\":\"expects\",\"held\":" + std::to_string(r.expectsHeld) +
               ",\"failed\":" + std::to_string(r.expectsFailed) + "}\n";
    }
    out += "{\"type\":\"end\",\"tick\":" + std::to_string(r.endTick) + ",\"ms\":" + std::to_string(r.endTime) +
           ",\"exited\":" + (r.exited ? "true" : "false") + "}\n";
    if (r.error) {
        out += "{\"type\":\"stopped\",\"line\":" + std::to_string(r.error->line) +
               ",\"column\":" + std::to_string(r.error->column) + ",\"message\":";
        // The message is free text, so it is escaped, while the numbers around it need no such
        // care.
        appendJsonString(out, r.error->message);
        out += "}\n";
    }
}

}  // namespace

const char* kindWord(i16 c) {
    const MessageKind* kind = kindOf(c);
    return kind != nullptr ? kind->word : "other";
}

std::string eventLine(const Event& e) {
    std::string line;
    appendEvent(line, e);
    return line;
}

// --- the trace -----------------------------------------------------------------------------------

namespace {

// A line's record in the summary's file: its message's number and its length, then the line.
struct LineMark {
    // The number lets copyTo() merge late lines in at their place, and the size tells it how many
    // bytes of text follow.
    std::uint64_t number = 0;
    std::uint32_t size = 0;
};
static_assert(std::is_trivially_copyable_v<LineMark>);

}  // namespace

// Takes lines in any order and keeps the spool in rising order of number. If next_ is 5 while 6
// and 7 wait, the arrival of 5 writes all three and next_ becomes 8. A number already passed can
// no longer go into the spool at its place, so it is kept in late_ until copyTo().
void SentOrder::add(std::uint64_t n, const std::string& line) {
    if (n < next_) {
        late_.emplace(n, line);
        return;
    }
    waiting_.emplace(n, line);
    writeReady();
    // This bounds the memory used when a number is missing. If next_ is 5 and the first line
    // waiting is 8, next_ jumps to 8, and 8 and its direct successors are written. At least one
    // line leaves, so at most kWindow wait between calls; 5, 6 or 7 arriving afterwards counts as
    // late.
    if (waiting_.size() > kWindow) {
        // Give up waiting for the missing ones before the first that waits: they come late.
        next_ = waiting_.begin()->first;
        writeReady();
    }
}

void SentOrder::writeReady() {
    // The map's first entry has the smallest number, so a look at it alone tells whether the next
    // line is there; the loop stops at the first gap.
    while (!waiting_.empty() && waiting_.begin()->first == next_) {
        writeToSpool(next_, waiting_.begin()->second);
        waiting_.erase(waiting_.begin());
        ++next_;
    }
}

void SentOrder::writeToSpool(std::uint64_t n, const std::string& line) {
    LineMark mark{};
    // bytesOf() writes the whole struct, padding included, so the bytes are zeroed before the
    // fields are set.
    std::memset(static_cast<void*>(&mark), 0, sizeof mark);
    mark.number = n;
    mark.size = static_cast<std::uint32_t>(line.size());
    // The mark must come before the text, since copyTo() reads them back in that order.
    spool_.write(bytesOf(mark));
    spool_.write(line);
}

// Belongs after the last add(), because it turns the spool from writing to reading. The lines
// still waiting go to the spool first, in order and across gaps: nothing can fill those any more,
// and their numbers are above those already written.
void SentOrder::copyTo(Out& out) {
    for (const auto& [n, line] : waiting_) writeToSpool(n, line);
    waiting_.clear();
    spool_.rewind();
    auto late = late_.begin();
    LineMark mark{};
    std::string line;
    while (!out.failed() && spool_.read(&mark, sizeof mark)) {
        // Merges two rising sequences. With 1, 2 and 4 in the spool and 3 late, 3 is written when
        // the mark of 4 has been read, before the text of 4.
        for (; late != late_.end() && late->first < mark.number; ++late) out.write(late->second);
        line.resize(mark.size);
        // An empty line has a mark with no bytes after it, so there is nothing to read for it.
        if (mark.size > 0 && !spool_.read(line.data(), line.size())) break;
        out.write(line);
    }
    // Late lines numbered above the last one in the spool, or left over when reading stopped
    // early.
    for (; late != late_.end(); ++late) out.write(late->second);
}

void TracePrinter::event(const Event& e) {
    line_.clear();
    if (format_ == Format::Json) {
        appendEventJson(line_, e);
    } else {
        appendEvent(line_, e);
    }
    line_ += '\n';
    out_.write(line_);
}

void TracePrinter::message(const SentMessage& m) {
    line_.clear();
    if (format_ == Format::Json) {
        appendMessageJson(line_, m);
    } else {
        appendMessage(line_, m);
    }
    line_ += '\n';
    // The line end is part of the stored line, so SentOrder can copy it out unchanged.
    summary_.add(m.number, line_);
}

// Must come after the last message(), since it empties the summary into the output. The heading is
// for text alone: a bare word would not be a JSON line.
void TracePrinter::end(const RunEnd& end) {
    if (format_ == Format::Text) out_.write("summary\n");
    summary_.copyTo(out_);
    line_.clear();
    if (format_ == Format::Json) {
        appendEndJson(line_, end);
    } else {
        appendEnd(line_, end);
    }
    out_.write(line_);
}

// --- a run kept in memory ---------------------------------------------------------------------------

void printText(std::ostream& out, const TraceResult& r) {
    std::string text;
    for (const Event& e : r.events) {
        appendEvent(text, e);
        text += '\n';
    }
    text += "summary\n";
    // Messages are printed in the order the result holds them, without the sorting that
    // TracePrinter does.
    for (const SentMessage& m : r.messages) {
        appendMessage(text, m);
        text += '\n';
    }
    appendEnd(text, r);
    out << text;
}

void printJson(std::ostream& out, const TraceResult& r) {
    std::string text;
    for (const Event& e : r.events) {
        appendEventJson(text, e);
        text += '\n';
    }
    for (const SentMessage& m : r.messages) {
        appendMessageJson(text, m);
        text += '\n';
    }
    // The result is passed as the run's end, from which the totals are taken.
    appendEndJson(text, r);
    out << text;
}

}  // namespace kelvara::trace
