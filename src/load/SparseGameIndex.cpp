// Counts each group's games and keeps restart points for every so many of them.
#include "load/SparseGameIndex.h"

#include <algorithm>

namespace quorvane {

SparseGameIndex::SparseGameIndex(std::size_t pointsPerGroup, RestartPoint start)
    : pointsPerGroup_(std::max<std::size_t>(2, pointsPerGroup)),
      start_(start),
      lastMarkerEnd_(start.markerEnd),
      lastEnd_(start.previousEnd) {}

void SparseGameIndex::clear() {
    *this = SparseGameIndex(pointsPerGroup_, start_);
}

std::uint64_t SparseGameIndex::totalGames() const {
    std::uint64_t games = 0;
    for (const std::uint64_t size : sizes_)
        games += size;
    return games;
}

void SparseGameIndex::gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) {
    Group& group = groups_[ecoGroup];
    const std::uint64_t rank = sizes_[ecoGroup]++;
    if (!firstGroup_) firstGroup_ = ecoGroup;
    if (group.points.empty() || rank >= group.points.back().rank + group.stride) {
        // The game before this one still waits for the end of its line: so does the point.
        if (lineEndPending_ && group.firstWaiting == kNoneWaiting) {
            group.firstWaiting = group.points.size();
        }
        keep(group, RankedPoint{rank, RestartPoint{lastMarkerEnd_, lastEnd_}});
    }
    lastMarkerEnd_ = markerEnd;
    lineEndPending_ = true;
}

void SparseGameIndex::linesEnded(std::uint64_t lineEnd) {
    for (Group& group : groups_) {
        if (group.firstWaiting == kNoneWaiting) continue;
        for (std::size_t i = group.firstWaiting; i < group.points.size(); ++i)
            group.points[i].point.previousEnd = lineEnd;
        group.firstWaiting = kNoneWaiting;
    }
    lastEnd_ = lineEnd;
    lineEndPending_ = false;
}

void SparseGameIndex::append(const SparseGameIndex& part, bool dropFirst) {
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        const bool dropped = dropFirst && part.firstGroup_ == g;
        const std::uint64_t offset = sizes_[g];
        Group& group = groups_[g];
        group.stride = std::max(group.stride, part.groups_[g].stride);
        for (const RankedPoint& kept : part.groups_[g].points) {
            if (dropped && kept.rank == 0) continue;
            const std::uint64_t rank = offset + kept.rank - (dropped ? 1 : 0);
            // Points as far apart as the group's own: kept closer, the points of every part
            // would fill the room, and each thinning would double the stride again.
            if (!group.points.empty() && rank < group.points.back().rank + group.stride) continue;
            keep(group, RankedPoint{rank, kept.point});
        }
        sizes_[g] += part.sizes_[g] - (dropped ? 1 : 0);
    }
    if (!firstGroup_) firstGroup_ = part.firstGroup_;
    if (part.totalGames() > (dropFirst ? 1U : 0U)) {
        lastMarkerEnd_ = part.lastMarkerEnd_;
        lastEnd_ = part.lastEnd_;
    }
}

RankedPoint SparseGameIndex::restartFor(std::size_t group, std::uint64_t rank) const {
    const std::vector<RankedPoint>& points = groups_[group].points;
    const auto after =
        std::upper_bound(points.begin(), points.end(), rank,
                         [](std::uint64_t r, const RankedPoint& point) { return r < point.rank; });
    return after == points.begin() ? RankedPoint{} : *(after - 1);
}

void SparseGameIndex::keep(Group& group, RankedPoint point) {
    group.points.push_back(point);
    if (group.points.size() >= pointsPerGroup_) thin(group);
}

// Keeps every other point from the first; a point that waits keeps waiting.
void SparseGameIndex::thin(Group& group) const {
    std::vector<RankedPoint>& points = group.points;
    for (std::size_t i = 0; 2 * i < points.size(); ++i)
        points[i] = points[2 * i];
    points.resize((points.size() + 1) / 2);
    if (group.firstWaiting != kNoneWaiting) {
        group.firstWaiting = (group.firstWaiting + 1) / 2;
        if (group.firstWaiting >= points.size()) group.firstWaiting = kNoneWaiting;
    }
    group.stride *= 2;
}

}  // namespace quorvane
