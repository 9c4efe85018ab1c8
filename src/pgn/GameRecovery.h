// Where a reader that goes on past refused games picks up again after a syntax error.
#pragma once

#include <cstdint>

#include "pgn/PgnParser.h"

namespace quorvane {

// On to the first byte of the next line that starts with '[' and follows a line that does
// not (blank or not), or to the end of the input. `errorLineOpensWithBracket` tells whether
// the line the reader stands on starts with '['. Returns the last line passed over: the line
// before the one reading goes on at, or the input's last line.
std::int64_t skipToNextGameStart(PgnParser& parser, bool errorLineOpensWithBracket);

}  // namespace quorvane
