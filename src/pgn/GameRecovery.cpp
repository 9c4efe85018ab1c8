// Finds where reading goes on after a game refused for a syntax error.
#include "pgn/GameRecovery.h"

#include "pgn/ByteClass.h"

namespace quorvane {

// A game's tag section ends where a line does not start with '[': the next line that does
// begins a game, whether or not a blank line comes between, so that a file with no blank
// lines between its games loses one game to a syntax error, not the rest of the file.
PassedOverLines skipToNextGameStart(PgnParser& parser, bool errorLineOpensWithBracket) {
    PassedOverLines passed;
    const std::int64_t errorLine = parser.line();
    bool previousLineOpensWithBracket = false;
    bool lineOpensWithBracket = errorLineOpensWithBracket;
    bool atLineStart = false;
    // Reading goes on only at a '[' that opens its line, but a line whose first byte other
    // than white space is '[' counts as a tag line: it holds on to the lines after it.
    bool lineHasContent = true;
    for (; !parser.atEnd(); parser.advance()) {
        const char c = parser.current();
        if (c == '\n') {
            previousLineOpensWithBracket = lineOpensWithBracket;
            lineOpensWithBracket = false;
            lineHasContent = false;
            atLineStart = true;
            continue;
        }
        if (atLineStart && c == '[' && !previousLineOpensWithBracket) return passed;
        if (!lineHasContent && !isWhiteSpace(c)) lineOpensWithBracket = c == '[';
        if (!isWhiteSpace(c)) lineHasContent = true;
        atLineStart = false;
        if (!isWhiteSpace(c) && parser.line() > errorLine && parser.line() != passed.last) {
            if (passed.first == 0) passed.first = parser.line();
            passed.last = parser.line();
        }
    }
    return passed;
}

}  // namespace quorvane
