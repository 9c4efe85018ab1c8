// Counts each group's games and keeps restart points for every so many of them.
#include "load/SparseGameIndex.h"

#include <algorithm>

namespace quorvane {

SparseGameIndex::SparseGameIndex(std::size_t pointsPerGroup)
    : pointsPerGroup_(std::max<std::size_t>(2, pointsPerGroup)) {}

void SparseGameIndex::clear() {
    *this = SparseGameIndex(pointsPerGroup_);
}

std::uint64_t SparseGameIndex::totalGames() const {
    std::uint64_t games = 0;
    for (const std::uint64_t size : sizes_)
        games += size;
    return games;
}

void SparseGameIndex::gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) {
    Group& group = groups_[ecoGroup];
    if (sizes_[ecoGroup] % group.stride == 0) {
        // The game before this one still waits for the end of its line: so does the point.
        if (lineEndPending_ && group.firstWaiting == kNoneWaiting) {
            group.firstWaiting = group.points.size();
        }
        group.points.push_back(RestartPoint{lastMarkerEnd_, lastEnd_});
        if (group.points.size() >= pointsPerGroup_) thin(group);
    }
    ++sizes_[ecoGroup];
    lastMarkerEnd_ = markerEnd;
    lineEndPending_ = true;
}

void SparseGameIndex::linesEnded(std::uint64_t lineEnd) {
    for (Group& group : groups_) {
        if (group.firstWaiting == kNoneWaiting) continue;
        for (std::size_t i = group.firstWaiting; i < group.points.size(); ++i)
            group.points[i].previousEnd = lineEnd;
        group.firstWaiting = kNoneWaiting;
    }
    lastEnd_ = lineEnd;
    lineEndPending_ = false;
}

// Keeps the points of the even multiples of the stride; a point that waits keeps waiting.
void SparseGameIndex::thin(Group& group) const {
    std::vector<RestartPoint>& points = group.points;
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
