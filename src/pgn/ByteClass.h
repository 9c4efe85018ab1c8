// The byte classes of the PGN reader, as fixed tables.
#pragma once

#include <array>
#include <cstdint>

namespace quorvane {

// Byte classes of the PGN reader. They are fixed tables, not <cctype>, so that no locale
// can change what counts as white space or as a symbol byte, and bytes 0x80 to 0xFF stay in
// no class at all.
namespace byte_class {

inline constexpr std::uint8_t kWhiteSpace = 1;
inline constexpr std::uint8_t kDigit = 2;
inline constexpr std::uint8_t kSymbol = 4;       // continues a symbol or an integer
inline constexpr std::uint8_t kBlankStart = 8;   // white space or the start of a comment
inline constexpr std::uint8_t kTokenStart = 16;  // starts a token other than a symbol

inline constexpr std::array<std::uint8_t, 256> kTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : {'\t', '\n', '\v', '\f', '\r', ' '})
        table[c] = kWhiteSpace | kBlankStart;
    table[static_cast<unsigned char>(';')] = kBlankStart;
    table[static_cast<unsigned char>('{')] = kBlankStart;
    for (unsigned char c : {'"', '$', '%', '(', ')', '*', '.', '[', ']'})
        table[c] = kTokenStart;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = kDigit | kSymbol;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = kSymbol;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = kSymbol;
    for (unsigned char c : {'_', '+', '#', '=', ':', '-', '/'})
        table[c] = kSymbol;
    return table;
}();

inline constexpr bool has(char c, std::uint8_t cls) {
    return (kTable[static_cast<unsigned char>(c)] & cls) != 0;
}

}  // namespace byte_class

inline constexpr bool isWhiteSpace(char c) {
    return byte_class::has(c, byte_class::kWhiteSpace);
}
inline constexpr bool isDigit(char c) {
    return byte_class::has(c, byte_class::kDigit);
}
inline constexpr bool isSymbolByte(char c) {
    return byte_class::has(c, byte_class::kSymbol);
}
inline constexpr bool beginsBlank(char c) {
    return byte_class::has(c, byte_class::kBlankStart);
}
// Any byte that is neither blank nor the start of another token begins a symbol or integer.
inline constexpr bool beginsSymbol(char c) {
    return !byte_class::has(c, byte_class::kBlankStart | byte_class::kTokenStart);
}

}  // namespace quorvane
