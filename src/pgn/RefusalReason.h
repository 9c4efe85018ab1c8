// RefusalReason: why the reader refuses a game, with the message it prints for each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvane {

// In the order in which the reader checks a game. Syntax errors stop the reading inside the
// game; the others are found once the game has been read to its termination marker.
enum class RefusalReason : std::uint8_t {
    UnexpectedString,
    UnexpectedCloseParen,
    UnexpectedCloseBracket,
    SymbolExpected,
    StringExpected,
    CloseBracketExpected,
    UnexpectedEndOfFile,
    MarkerDiffersFromResult,
    AsteriskDiffersFromResult,
    WhiteMissing,
    BlackMissing,
    ResultMissing,
    EcoRequired,
    EcoLetterExpected,
};

struct RefusalReasonText {
    std::string_view message;  // printed as it stands; a detail may follow it
    bool readToMarker;
};

// Indexed by RefusalReason.
inline constexpr RefusalReasonText kRefusalReasons[] = {
    {"unexpected string ", false},
    {"unexpected ')'", false},
    {"unexpected ']'", false},
    {"symbol expected", false},
    {"string expected", false},
    {"']' expected", false},
    {"unexpected end of file", false},
    {"Game Termination Marker different from Result", true},
    {"game termination marker different from result", true},
    {"'White' missing (in game above current line)", true},
    {"'Black' missing (in game above current line)", true},
    {"'Result' missing (in game above current line)", true},
    {"'ECO' required (in game above current line)", true},
    {"ECO beginning with 'A'..'E' expected (in game above current line)", true},
};

constexpr const RefusalReasonText& textOf(RefusalReason reason) {
    return kRefusalReasons[static_cast<std::size_t>(reason)];
}

constexpr std::size_t kRefusalReasonCount = std::size(kRefusalReasons);

}  // namespace quorvane
