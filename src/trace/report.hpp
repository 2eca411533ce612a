#pragma once
// The printed forms of a run: one line per event and a summary, as plain text or JSON lines,
// and the sequence chart as SVG.

#include "trace/runner.hpp"

#include <ostream>
#include <string>

namespace kelvara::trace {

// "<tick> L<link> <A|B> P<panel> "<message>" <receipt> <onward>" or "<tick> action <words>".
std::string eventLine(const Event& e);
void printText(std::ostream& out, const TraceResult& r);
void printJson(std::ostream& out, const TraceResult& r);
// Panels as columns in ring order, time downwards, one line per hop in the token's colour.
void printSvg(std::ostream& out, const TraceResult& r);

const char* receiptWord(Receipt r);
const char* onwardWord(Onward o);
const char* kindWord(i16 cond);

}  // namespace kelvara::trace
