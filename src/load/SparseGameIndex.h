// SparseGameIndex: the count of each ECO group's games and where every so many of them start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/GameSpan.h"
#include "pgn/GameSink.h"

namespace quorvane {

// The most restart points kept for one group: 768 KiB of them, whatever the group's size.
inline constexpr std::size_t kRestartPointsPerGroup = std::size_t{1} << 15;

// Where a scan can start again to meet a group's game of a given rank as the first pass met
// it: right after the termination marker of the game accepted before it (any group), the
// place where a reader stands between two games, and where that game's range ended, which is
// where the next one's begins. The input's start for the first game of the input.
struct RestartPoint {
    std::uint64_t markerEnd = 0;
    std::uint64_t previousEnd = 0;

    friend bool operator==(const RestartPoint&, const RestartPoint&) = default;
};

// A group's game of rank `rank` and the point from which a scan meets it first.
struct RankedPoint {
    std::uint64_t rank = 0;
    RestartPoint point;

    friend bool operator==(const RankedPoint&, const RankedPoint&) = default;
};

// What the first pass of a load keeps instead of every game's range: each group's count and,
// for games of the group at least `stride(group)` ranks apart, their restart points. When a
// group's points fill their room, every other one is dropped and the stride doubles, so the
// index stays within 3.75 MiB whatever the input.
class SparseGameIndex final : public GameSink {
  public:
    // A part of a parallel load counts from `start`: the first game it accepts starts there.
    explicit SparseGameIndex(std::size_t pointsPerGroup = kRestartPointsPerGroup,
                             RestartPoint start = {});

    void gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) override;
    void linesEnded(std::uint64_t lineEnd) override;

    // Appends the games of a part that follows, leaving out its first game when `dropFirst`
    // (the games before the part already hold it), and of its points those a stride apart.
    void append(const SparseGameIndex& part, bool dropFirst);

    void clear();
    const GroupCounts& sizes() const { return sizes_; }
    std::uint64_t totalGames() const;
    std::uint64_t stride(std::size_t group) const { return groups_[group].stride; }
    // Where the last accepted game's range ends.
    std::uint64_t lastEnd() const { return lastEnd_; }
    // The kept point of highest rank at or below `rank`, from which a scan meets the game
    // after fewer than about 2 * stride games of the group; `rank` below the group's size.
    RankedPoint restartFor(std::size_t group, std::uint64_t rank) const;

  private:
    static constexpr std::size_t kNoneWaiting = std::numeric_limits<std::size_t>::max();

    struct Group {
        std::uint64_t stride = 1;
        std::vector<RankedPoint> points;
        std::size_t firstWaiting = kNoneWaiting;  // points from here on wait for previousEnd
    };
    void keep(Group& group, RankedPoint point);
    void thin(Group& group) const;

    std::size_t pointsPerGroup_;
    RestartPoint start_;
    std::array<Group, kEcoGroupCount> groups_;
    GroupCounts sizes_{};
    std::optional<std::size_t> firstGroup_;  // the group of the first game accepted
    std::uint64_t lastMarkerEnd_ = 0;
    std::uint64_t lastEnd_ = 0;
    bool lineEndPending_ = false;  // the games since the last line end wait for theirs
};

}  // namespace quorvane
