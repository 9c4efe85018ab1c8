// quorvane-check's command line and run: open, check, report, write the accepted games.
#pragma once

#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "checker/GameVerdict.h"
#include "input/ByteSource.h"
#include "input/open/InputOpener.h"

namespace quorvane {

// quorvane-check [--moves] [--eco] <input pgn file> [<output pgn file>]: one line per refused
// game and a summary on `out`; with an output file, the accepted games written to it. Returns
// the exit status: with an output file, 0 once it is written; without one, 0 when every game
// was accepted; 1 otherwise; 2 for a wrong command line (the usage goes to `err`); 3 when the
// input could not be read or the output not written.
int runQuorvaneCheck(int argc, const char* const* argv, std::ostream& out = std::cout,
                     std::ostream& err = std::cerr);

// The run of quorvane-check once its input is open: the check of `input` (under the name
// `inputFile`) and the output, if any. Returns the exit status as runQuorvaneCheck does.
// `unchanged`, when given, is what is done instead of writing an output that would hold the
// input's games unchanged (every game accepted, none left out, none edited); true when done.
int checkOpenedInput(ByteSource& input, const std::string& inputFile,
                     const std::optional<std::string>& outputFile, std::ostream& out,
                     std::ostream& err, const CheckOptions& options = {},
                     const std::function<bool()>& unchanged = {});

// What the check's input is opened for: with an output, the games it keeps are copied from
// it; without, it is read again only where its load stops.
inline OpenedFor openedForCheck(const std::optional<std::string>& output) {
    return output ? OpenedFor::LoadAndCopies : OpenedFor::LoadAndMaybeAgain;
}

}  // namespace quorvane
