#pragma once
// The printed forms of a run: one line per event and a summary, as plain text or JSON lines
// (the sequence chart is chart.hpp's). Each is written as the run goes; what comes only at the end
// waits in a temporary file, so memory stays the same however long the run is.

#include "trace/output.hpp"
#include "trace/runner.hpp"
#include "view/chart.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>

namespace kelvara::trace {

enum class Format : std::uint8_t { Text, Json };

// The summary's lines, one per message, put back in the order the messages were sent and kept in a
// temporary file until the end. Messages end in nearly that order: a line waits in memory only
// for the few before it. A message that ends much later (one held in a queue while the next
// kWindow end) leaves a gap in the file, and its line is kept aside until the file is copied out.
class SentOrder {
public:
    static constexpr std::size_t kWindow = 4096;

    explicit SentOrder(Spool& spool) : spool_(spool) {}
    // The line of message number n (SentMessage::number); each number once.
    void add(std::uint64_t n, const std::string& line);
    // Every line added, in order; after the last add().
    void copyTo(Out& out);
    // Lines kept aside so far.
    [[nodiscard]] std::size_t late() const { return late_.size(); }
    [[nodiscard]] bool failed() const { return spool_.failed(); }

private:
    void writeReady();
    void writeToSpool(std::uint64_t n, const std::string& line);

    Spool& spool_;
    std::uint64_t next_ = 0;                        // the number the file takes next
    std::map<std::uint64_t, std::string> waiting_;  // lines after one still missing
    std::map<std::uint64_t, std::string> late_;     // lines whose place in the file was passed
};

// The trace: every event as it happens; then (text: after a line "summary") one line per
// message in the order sent, the quiet tick, the panels and the end; and, when a quiet wait
// reached its limit, a last line saying so.
class TracePrinter final : public TraceSink {
public:
    // The message lines wait in summary until the end.
    TracePrinter(Out& out, Spool& summary, Format format) : out_(out), summary_(summary), format_(format) {}
    [[nodiscard]] const SentOrder& summary() const { return summary_; }
    void event(const Event& e) override;
    void message(const SentMessage& m) override;
    void end(const RunEnd& end) override;
    [[nodiscard]] bool failed() const override { return out_.failed() || summary_.failed(); }

private:
    Out& out_;
    SentOrder summary_;
    Format format_;
    std::string line_;  // reused for every line
};

// "<tick> L<link> <A|B> P<panel> "<message>" <receipt> <onward>", "<tick> action <words>", or for
// a copy sent once more "<tick> L<link> <A|B> P<holder> "<message>" resent <forwarded|dropped>".
std::string eventLine(const Event& e);

// A whole run kept in memory, printed at once.
void printText(std::ostream& out, const TraceResult& r);
void printJson(std::ostream& out, const TraceResult& r);

// "P1" ... "P6" for panel 0 ... 5, and the words of a receipt and an onward: the chart's.
using chart::appendPanel;
using chart::onwardWord;
using chart::receiptWord;
const char* kindWord(i16 cond);

}  // namespace kelvara::trace
