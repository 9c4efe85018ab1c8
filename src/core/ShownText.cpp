// Escapes control bytes and line ends for messages.
#include "core/ShownText.h"

#include <algorithm>
#include <ios>

namespace quorvane {

namespace {

// The slot of every stream's own storage that holds the mark.
int terminalMarkSlot() {
    // Each xalloc call hands out a new index, so the static keeps one for the whole program;
    // otherwise marking and checking would look in different slots.
    static const int slot = std::ios_base::xalloc();
    return slot;
}

bool isControlByte(char c) {
    // Where char is signed, bytes from 0x80 up, as in UTF-8 text, would be negative and pass for
    // control bytes without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

void appendEscaped(std::string& out, char c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    constexpr char kHex[] = "0123456789abcdef";
    // Unsigned, so that the shift gives an index of 0 to 15: 0x1B becomes "\x1b".
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

template <typename Escapes>
std::string escapeWhere(std::string_view text, Escapes escapes) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (escapes(c)) {
            appendEscaped(escaped, c);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string escapeControlBytes(std::string_view text) {
    return escapeWhere(text, isControlByte);
}

std::string escapeLineEnds(std::string_view text) {
    // Tabs and other control bytes pass through unchanged here.
    return escapeWhere(text, isLineEnd);
}

std::ostream& operator<<(std::ostream& out, ShownText shown) {
    // The mark is tested first, so unmarked streams skip the scan.
    const bool escape =
        isMarkedAsTerminal(out) && std::any_of(shown.text.begin(), shown.text.end(), isControlByte);
    if (escape) return out << escapeControlBytes(shown.text);
    return out << shown.text;
}

void markAsTerminal(std::ostream& stream) {
    stream.iword(terminalMarkSlot()) = 1;
}

bool isMarkedAsTerminal(std::ostream& stream) {
    // A slot never written reads as zero, so streams start unmarked.
    return stream.iword(terminalMarkSlot()) != 0;
}

}  // namespace quorvane
