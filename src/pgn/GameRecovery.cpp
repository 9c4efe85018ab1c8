// Finds where reading goes on after a game refused for a syntax error.
#include "pgn/GameRecovery.h"

#include "pgn/ByteClass.h"

namespace quorvane {

// After a syntax error: on to the first byte of the next line that starts with '[' and
// follows a line of nothing but white space, or to the end of the input. The line of the
// error holds the token reported, so it is never the blank line.
void skipToNextGameStart(PgnParser& parser) {
    bool lineBlank = false;
    bool previousLineBlank = false;
    bool atLineStart = false;
    for (; !parser.atEnd(); parser.advance()) {
        const char c = parser.current();
        if (c == '\n') {
            previousLineBlank = lineBlank;
            lineBlank = true;
            atLineStart = true;
            continue;
        }
        if (atLineStart && c == '[' && previousLineBlank) return;
        if (!isWhiteSpace(c)) lineBlank = false;
        atLineStart = false;
    }
}

}  // namespace quorvane
