// Finds where reading goes on after a game refused for a syntax error.
#include "pgn/GameRecovery.h"

namespace quorvane {

// A game's tag section ends where a line does not start with '[': the next line that does
// begins a game, whether or not a blank line comes between, so that a file with no blank
// lines between its games loses one game to a syntax error, not the rest of the file.
std::int64_t skipToNextGameStart(PgnParser& parser, bool errorLineOpensWithBracket) {
    bool previousLineOpensWithBracket = false;
    bool lineOpensWithBracket = errorLineOpensWithBracket;
    bool atLineStart = false;
    std::int64_t lastLine = parser.line();
    for (; !parser.atEnd(); parser.advance()) {
        const char c = parser.current();
        if (c == '\n') {
            previousLineOpensWithBracket = lineOpensWithBracket;
            lineOpensWithBracket = false;
            atLineStart = true;
            continue;
        }
        if (atLineStart) {
            if (c == '[' && !previousLineOpensWithBracket) return parser.line() - 1;
            lineOpensWithBracket = c == '[';
            lastLine = parser.line();
        }
        atLineStart = false;
    }
    return lastLine;
}

}  // namespace quorvane
