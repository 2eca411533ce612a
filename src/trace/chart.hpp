#pragma once
// The sequence chart of a run as SVG, drawn from the run's events by the chart model that the
// window and the page draw too (view/chart.hpp).

#include "trace/output.hpp"
#include "trace/runner.hpp"
#include "view/chart.hpp"

#include <ostream>
#include <vector>

namespace kelvara::trace {

// The sequence chart: its scale depends on the run's length, so the items wait in two temporary
// files (the commands; the hops and losses) until writeTo(); the breaks, one per break command,
// wait in memory.
class SvgChart final : public TraceSink, private chart::Sink {
public:
    SvgChart(Spool& actions, Spool& hops) : actions_(actions), hops_(hops), builder_(*this) {}
    void event(const Event& /*e*/) override {}
    void message(const SentMessage& /*m*/) override {}
    void runEvent(const RunEvent& e) override { builder_.add(e); }
    void end(const RunEnd& end) override;
    [[nodiscard]] bool failed() const override { return actions_.failed() || hops_.failed(); }
    // The whole chart, once the run has ended.
    void writeTo(Out& out);

private:
    void hop(const chart::Hop& h) override;
    void mark(const chart::Mark& m) override;
    void cut(const chart::Cut& c) override { cuts_.push_back(c); }
    void loss(const chart::Loss& l) override;

    Spool& actions_;
    Spool& hops_;
    chart::Builder builder_;
    std::vector<chart::Cut> cuts_;
    Tick endTick_ = 0;
};

// A whole run kept in memory, charted at once (through temporary files).
void printSvg(std::ostream& out, const TraceResult& r);

}  // namespace kelvara::trace
