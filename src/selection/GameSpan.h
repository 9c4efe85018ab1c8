#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane {

// One game of the input as its 1-based, inclusive range of lines. The pool keeps only these,
// never game text: a game costs sizeof(GameSpan) = 16 bytes, plus the spare capacity of its
// group's vector (at most as much again while the vector grows), so a hundred million games
// take 1.6 to 3.2 GB whatever the size of the file.
//
// A game that ends on the line on which the game before it ended covers no line:
// firstLine is then lastLine + 1.
struct GameSpan {
    std::int64_t firstLine = 0;
    std::int64_t lastLine = 0;

    bool isEmpty() const { return firstLine > lastLine; }
    friend bool operator==(const GameSpan&, const GameSpan&) = default;
};

// One group per first letter of the ECO code, A to E, in letter order.
inline constexpr std::size_t kEcoGroupCount = 5;

using EcoGroups = std::array<std::vector<GameSpan>, kEcoGroupCount>;
using GroupCounts = std::array<std::uint64_t, kEcoGroupCount>;

inline constexpr char ecoLetter(std::size_t group) {
    return static_cast<char>('A' + group);
}

}  // namespace quorvane
