// Where a reader that goes on past refused games picks up again after a syntax error.
#pragma once

#include "pgn/PgnParser.h"

namespace quorvane {

// On to the first byte of the next line that starts with '[' and follows a line of nothing
// but white space, or to the end of the input.
void skipToNextGameStart(PgnParser& parser);

}  // namespace quorvane
