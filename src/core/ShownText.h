// How text from outside the program is shown in messages: the one escape function.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace quorvane {

// A text that came from outside the program (a file name, text echoed from the input) as a
// message prints it. On a stream marked as a terminal its control bytes (below 0x20, and
// 0x7F) are shown escaped, so that no input can move the cursor, change colours or start a
// line that looks like a message of its own: "\n", "\r" and "\t" as those two characters, any
// other as "\x" and two lowercase hex digits. A backslash stays as it is. On any other stream
// every byte is printed unchanged.
struct ShownText {
    std::string_view text;
};

inline ShownText shown(std::string_view text) {
    return ShownText{text};
}

std::ostream& operator<<(std::ostream& out, ShownText shown);

// Marks `stream` as one that reaches a terminal; the mark stays with the stream object.
void markAsTerminal(std::ostream& stream);
bool isMarkedAsTerminal(std::ostream& stream);

// The escaped form of `text` that a stream marked as a terminal prints.
std::string escapeControlBytes(std::string_view text);
// Only "\n" and "\r" escaped, as those two characters: what keeps a text on one line.
std::string escapeLineEnds(std::string_view text);

}  // namespace quorvane
