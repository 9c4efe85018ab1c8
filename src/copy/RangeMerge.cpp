// Merges sorted runs of ranges and measures them.
#include "copy/RangeMerge.h"

#include <algorithm>

namespace quorvane {

RangeMerge::RangeMerge(std::span<const std::span<const GameSpan>> runs)
    : runs_(runs), positions_(runs.size(), 0) {}

// Holds the latest range back in pending_, since only its successor shows whether it is finished.
// Runs {[0,10), [30,40)} and {[10,20)} give [0,20) when [30,40) arrives, then [30,40) from the
// leftover, then false. Only an exact meeting of end and begin joins; overlapping ranges stay
// separate.
bool RangeMerge::next(GameSpan& joined) {
    for (const GameSpan* range; (range = nextOfAllRuns()) != nullptr;) {
        if (range->isEmpty()) continue;
        if (!pending_.isEmpty() && pending_.end == range->begin) {
            pending_.end = range->end;
            continue;
        }
        const GameSpan finished = pending_;
        pending_ = *range;
        if (!finished.isEmpty()) {
            joined = finished;
            return true;
        }
    }
    if (pending_.isEmpty()) return false;
    joined = pending_;
    // Emptied so that the following call finds nothing left and returns false.
    pending_ = {};
    return true;
}

// The runs are few (one per group), so the earliest head is found by looking at each.
const GameSpan* RangeMerge::nextOfAllRuns() {
    const GameSpan* earliest = nullptr;
    std::size_t earliestRun = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        if (positions_[r] == runs_[r].size()) continue;
        const GameSpan& candidate = runs_[r][positions_[r]];
        // The strict comparison lets the earlier run win when two heads begin at the same offset.
        if (earliest == nullptr || candidate.begin < earliest->begin) {
            earliest = &candidate;
            earliestRun = r;
        }
    }
    if (earliest != nullptr) ++positions_[earliestRun];
    return earliest;
}

std::uint64_t bytesOfRanges(std::span<const std::span<const GameSpan>> runs) {
    std::uint64_t bytes = 0;
    for (const std::span<const GameSpan>& run : runs) {
        for (const GameSpan& range : run)
            bytes += range.isEmpty() ? 0 : range.end - range.begin;
    }
    return bytes;
}

// Joining matters here: [0,10) and [10,20) count as 20, not 10. The result is capped, so with
// `enough` 15 they give 15, and an `enough` of 0 returns 0 without merging.
std::uint64_t longestJoinedRange(std::span<const std::span<const GameSpan>> runs,
                                 std::uint64_t enough) {
    std::uint64_t longest = 0;
    RangeMerge merge(runs);
    for (GameSpan range; longest < enough && merge.next(range);)
        longest = std::max(longest, range.end - range.begin);
    return std::min(longest, enough);
}

}  // namespace quorvane
