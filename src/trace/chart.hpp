#pragma once
// The sequence chart of a run as SVG: panels as columns in ring order, time downwards, one line per
// hop in the token's colour, solid for outgoing copies and dashed for reflected ones, a dot where a
// panel acted.

#include "trace/output.hpp"
#include "trace/report.hpp"
#include "trace/runner.hpp"

#include <ostream>
#include <string>

namespace kelvara::trace {

// The sequence chart: panels as columns in ring order, time downwards, one line per hop in the
// token's colour. Its scale depends on the run's length, so the events wait in two temporary
// files (action markers, hops) until writeTo().
class SvgChart final : public TraceSink {
public:
    SvgChart(Spool& actions, Spool& hops) : actions_(actions), hops_(hops) {}
    void event(const Event& e) override;
    void message(const SentMessage& /*m*/) override {}
    void end(const RunEnd& end) override;
    [[nodiscard]] bool failed() const override { return actions_.failed() || hops_.failed(); }
    // The whole chart, once the run has ended.
    void writeTo(Out& out);

private:
    void flushActions();

    Spool& actions_;
    Spool& hops_;
    Tick labelTick_ = -1;  // the tick whose actions share label_
    std::string label_;
    Tick endTick_ = 0;
};

// A whole run kept in memory, charted at once (through temporary files).
void printSvg(std::ostream& out, const TraceResult& r);

}  // namespace kelvara::trace
