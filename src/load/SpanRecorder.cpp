// Records accepted games as byte ranges.
#include "load/SpanRecorder.h"

namespace quorvane {

// Each accepted game is appended with its begin and a placeholder end of 0, and the next
// linesEnded fills in the ends of all that wait, across all groups.
void SpanRecorder::gameAccepted(std::size_t ecoGroup, std::uint64_t /*markerEnd*/) {
    if (!waiting_) {
        waiting_ = true;
        firstGroup_ = ecoGroup;
        for (std::size_t g = 0; g < kEcoGroupCount; ++g)
            firstWaiting_[g] = groups_[g].size();
    }
    groups_[ecoGroup].push_back(GameSpan{nextBegin_, 0});
}

void SpanRecorder::linesEnded(std::uint64_t lineEnd) {
    if (!waiting_) return;
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        GameList<GameSpan>& group = groups_[g];
        for (std::size_t i = firstWaiting_[g]; i < group.size(); ++i) {
            const bool first = g == firstGroup_ && i == firstWaiting_[g];
            // With nextBegin_ 100, two games accepted and then lineEnd 180, the first spans 100 to
            // 180 and the second 180 to 180.
            if (!first) group[i].begin = lineEnd;
            group[i].end = lineEnd;
        }
    }
    waiting_ = false;
    nextBegin_ = lineEnd;
}

}  // namespace quorvane
