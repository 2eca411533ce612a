// kelvara-trace: runs a scenario on the virtual clock and prints what the network did.

#include "trace/program.hpp"

int main(int argc, char** argv) { return kelvara::trace::runProgram(argc, argv); }
