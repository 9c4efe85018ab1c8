// SparseGameIndex: the count of each ECO group's games and where every so many of them start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/GameSpan.h"
#include "pgn/GameSink.h"

namespace quorvane {

// The most restart points kept for one group: 512 KiB of them, whatever the group's size.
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

// What the first pass of a load keeps instead of every game's range: each group's count and,
// for every `stride(group)`-th game of the group (ranks 0, stride, 2 * stride...), its restart
// point. When a group's points fill kRestartPointsPerGroup, every other one is dropped and the
// stride doubles, so the index stays within 2.5 MiB whatever the input.
class SparseGameIndex final : public GameSink {
  public:
    explicit SparseGameIndex(std::size_t pointsPerGroup = kRestartPointsPerGroup);

    void gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) override;
    void linesEnded(std::uint64_t lineEnd) override;

    void clear();
    const GroupCounts& sizes() const { return sizes_; }
    std::uint64_t totalGames() const;
    std::uint64_t stride(std::size_t group) const { return groups_[group].stride; }
    // The point from which a scan meets the group's game `rank` after at most stride - 1
    // games of the group: the one kept for rank - rank % stride.
    RestartPoint restartFor(std::size_t group, std::uint64_t rank) const {
        const Group& g = groups_[group];
        return g.points[rank / g.stride];
    }

  private:
    static constexpr std::size_t kNoneWaiting = std::numeric_limits<std::size_t>::max();

    struct Group {
        std::uint64_t stride = 1;
        std::vector<RestartPoint> points;
        std::size_t firstWaiting = kNoneWaiting;  // points from here on wait for previousEnd
    };
    void thin(Group& group) const;

    std::size_t pointsPerGroup_;
    std::array<Group, kEcoGroupCount> groups_;
    GroupCounts sizes_{};
    std::uint64_t lastMarkerEnd_ = 0;
    std::uint64_t lastEnd_ = 0;
    bool lineEndPending_ = false;  // the games since the last line end wait for theirs
};

}  // namespace quorvane
