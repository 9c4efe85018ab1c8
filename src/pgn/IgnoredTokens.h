// The tokens a game reader passes over, skipped in bulk by the tokenizer.
#pragma once

#include <string_view>

#include "pgn/TerminationMarker.h"
#include "pgn/TokenKind.h"

namespace quorvane {

// The tokens a game reader passes over: move numbers, periods, annotation glyphs and every
// symbol that is not a termination marker (the moves). They are nearly all of a file's tokens,
// so the tokenizer skips them in bulk for the reader (nextGameToken); this is the one place
// that says which they are.
inline bool isIgnoredInGame(TokenKind kind, std::string_view text) {
    switch (kind) {
        case TokenKind::Integer:
        case TokenKind::Period:
        case TokenKind::Nag:
            return true;
        case TokenKind::Symbol:
            return !isTerminationMarker(text);
        default:
            return false;
    }
}

}  // namespace quorvane
