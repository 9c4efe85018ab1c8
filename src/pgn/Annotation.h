// Recognises the move annotations ("!", "?!") that the tokenizer reads as symbols of their own.
#pragma once

#include <algorithm>
#include <string_view>

namespace quorvane {

// "!", "?!" and the like after a move: bytes that begin no symbol, so the tokenizer reads them
// as a token of their own (see GameObserver::mainLineSymbol).
inline bool isAnnotation(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '!' || c == '?'; });
}

}  // namespace quorvane
