// Recognises the termination markers that end a game.
#pragma once

#include <string_view>

namespace quorvane {

// "1-0", "0-1" or "1/2-1/2": the symbols that end a game ("*" is a token of its own). Called
// for every move of a file, so the cheap tests come first: moves are often three bytes long,
// but none begins with a digit.
inline bool isTerminationMarker(std::string_view text) {
    if (text.size() == 3) {
        return text[1] == '-' &&
               ((text[0] == '1' && text[2] == '0') || (text[0] == '0' && text[2] == '1'));
    }
    return text.size() == 7 && text == "1/2-1/2";
}

}  // namespace quorvane
