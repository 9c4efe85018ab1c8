// Where a reader that goes on past refused games picks up again after a syntax error.
#pragma once

#include <cstdint>

#include "pgn/PgnParser.h"

namespace quorvane {

// The lines after an error's own line that reading passed over and that held more than white
// space: the first and the last of them, both 0 when there was none.
struct PassedOverLines {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// On to the first byte of the next line that starts with '[' and follows a line that does
// not (blank or not; indented tags count as starting with '['), or to the end of the input.
// `errorLineOpensWithBracket` tells whether the line the reader stands on starts with '['.
PassedOverLines skipToNextGameStart(PgnParser& parser, bool errorLineOpensWithBracket);

}  // namespace quorvane
