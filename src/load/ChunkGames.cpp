// Records and appends the games of one part of a parallel load.
#include "load/ChunkGames.h"

#include <algorithm>
#include <stdexcept>

namespace quorvane {

namespace {

// Entries copied between two releases: 512 KiB of them.
constexpr std::size_t kReleaseStep = std::size_t{1} << 16;

}  // namespace

void ChunkGames::gameAccepted(std::size_t ecoGroup, std::uint64_t /*markerEnd*/) {
    entries_.push_back(std::uint64_t{ecoGroup} << kGroupShift);
}

void ChunkGames::linesEnded(std::uint64_t lineEnd) {
    if (lineEnd > kEndMask) throw std::length_error("input too large");
    for (std::size_t i = firstWaiting_; i < entries_.size(); ++i)
        entries_[i] |= lineEnd;
    firstWaiting_ = entries_.size();
}

std::uint64_t ChunkGames::appendTo(EcoGroups& groups, std::size_t first,
                                   std::uint64_t previousEnd) {
    std::size_t released = 0;
    for (std::size_t i = first; i < entries_.size(); ++i) {
        const std::uint64_t end = this->end(i);
        groups[ecoGroup(i)].push_back(GameSpan{previousEnd, end});
        previousEnd = end;
        if (i + 1 - released >= kReleaseStep) {
            entries_.releaseRecords(released, i + 1);
            released = i + 1;
        }
    }
    entries_.releaseRecords(released, entries_.size());
    return previousEnd;
}

}  // namespace quorvane
