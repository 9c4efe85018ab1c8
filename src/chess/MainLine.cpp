// The main line of a movetext, read with the PGN reader's tokenizer.
#include "chess/MainLine.h"

#include <algorithm>
#include <cstdint>

#include "pgn/PgnGame.h"
#include "pgn/PgnTokenizer.h"
#include "pgn/TerminationMarker.h"

namespace quorvane::chess {

namespace {

// "!", "?!" and the like: glyphs that the tokenizer reads as symbols of their own.
bool isAnnotation(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '!' || c == '?'; });
}

}  // namespace

std::vector<std::string_view> mainLineMoves(std::string_view movetext) {
    std::vector<std::string_view> moves;
    PgnTokenizer tokenizer(movetext);
    std::uint64_t variationDepth = 0;
    std::size_t lastMoveEnd = std::string_view::npos;
    for (;;) {
        const TokenKind kind = tokenizer.nextToken();
        if (kind == TokenKind::EndOfFile) return moves;
        if (kind == TokenKind::OpenParen) {
            ++variationDepth;
        } else if (kind == TokenKind::CloseParen) {
            if (variationDepth > 0) --variationDepth;
        } else if (kind == TokenKind::EscapeLine) {
            skipEscapeLine(tokenizer);
        } else if (kind == TokenKind::Symbol && variationDepth == 0) {
            // A symbol holds no line end: its text is its bytes as they stand.
            const auto at = static_cast<std::size_t>(tokenizer.tokenStart().offset);
            const std::size_t size = tokenizer.tokenText().size();
            const std::string_view text = movetext.substr(at, size);
            if (isAnnotation(text) && at == lastMoveEnd) {
                // Kept with the move it follows, as it was written.
                moves.back() = movetext.substr(moves.back().data() - movetext.data(),
                                               at + size - (moves.back().data() - movetext.data()));
                lastMoveEnd = at + size;
            } else if (!isTerminationMarker(text) && text != "}") {
                moves.push_back(text);
                lastMoveEnd = at + size;
            }
        }
    }
}

}  // namespace quorvane::chess
