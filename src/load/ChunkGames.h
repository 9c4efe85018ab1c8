// ChunkGames: the games one part of a parallel load accepted, 8 bytes a game.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/GameList.h"
#include "core/GameSpan.h"
#include "pgn/GameSink.h"

namespace quorvane {

// The games one part of a parallel load accepted, in file order, as 8 bytes a game: the end
// of the game's range and its ECO group. The begin is left out: it is always the end of the
// game before, which in the first game's case only the join knows.
class ChunkGames final : public GameSink {
  public:
    void gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) override;
    void linesEnded(std::uint64_t lineEnd) override;

    std::size_t size() const { return entries_.size(); }
    std::size_t ecoGroup(std::size_t game) const {
        return static_cast<std::size_t>(entries_[game] >> kGroupShift);
    }
    std::uint64_t end(std::size_t game) const { return entries_[game] & kEndMask; }

    // Appends games [first, size()) to their groups, each beginning where the one before
    // ended (`previousEnd` for the first), and returns the last one's end. The memory of
    // the entries is given back as they are copied, so that a join does not hold every game
    // twice; the list is of no use afterwards.
    std::uint64_t appendTo(EcoGroups& groups, std::size_t first, std::uint64_t previousEnd);

  private:
    static constexpr unsigned kGroupShift = 61;
    static constexpr std::uint64_t kEndMask = (std::uint64_t{1} << kGroupShift) - 1;

    GameList<std::uint64_t> entries_;
    std::size_t firstWaiting_ = 0;  // entries from here on wait for their line end
};

}  // namespace quorvane
