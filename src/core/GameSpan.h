// GameSpan: one game as the byte range of its lines, and the five ECO groups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/GameList.h"

namespace quorvane {

// One game of the input as the byte range [begin, end) of its lines: from the line after the
// previous game's last line through the line on which its own marker ends, line feed
// included. A game that ends on the line on which the game before it ended covers no line:
// begin == end.
//
// The input's last line has no line feed when the file does not end with one, or when the
// line is the empty one after a final line feed; the copy writes one, and a range that takes
// in that line ends one past the end of the input, where that line feed would stand.
//
// The pool keeps only these, never game text: 16 bytes a game.
struct GameSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    bool isEmpty() const { return begin >= end; }
    friend bool operator==(const GameSpan&, const GameSpan&) = default;
};

// One group per first letter of the ECO code, A to E, in letter order.
inline constexpr std::size_t kEcoGroupCount = 5;

using EcoGroups = std::array<GameList<GameSpan>, kEcoGroupCount>;
using GroupCounts = std::array<std::uint64_t, kEcoGroupCount>;

// The games of all groups together.
inline std::uint64_t gamesIn(const EcoGroups& groups) {
    std::uint64_t games = 0;
    for (const auto& group : groups)
        games += group.size();
    return games;
}

inline constexpr char ecoLetter(std::size_t group) {
    return static_cast<char>('A' + group);
}

}  // namespace quorvane
