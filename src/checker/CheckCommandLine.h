// quorvane-check's command line and run: open, check, report, write the accepted games.
#pragma once

#include <iostream>

namespace quorvane {

// quorvane-check <input pgn file> [<output pgn file>]: one line per refused game and a
// summary on `out`; with an output file, the accepted games written to it. Returns the exit
// status: 0 when every game was accepted, 1 when a game was refused or a file could not be
// read or written, 2 for a wrong command line (the usage goes to `err`).
int runQuorvaneCheck(int argc, const char* const* argv, std::ostream& out = std::cout,
                     std::ostream& err = std::cerr);

}  // namespace quorvane
