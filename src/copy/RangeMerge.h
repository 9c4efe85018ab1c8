// RangeMerge: the chosen ranges of several runs in input order, adjacent ones joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/GameSpan.h"

namespace quorvane {

// The ranges of several runs, each sorted by `begin`, one at a time in input order, with the
// empty ones left out and ranges that follow each other in the input joined into one, so
// that they are read as one.
class RangeMerge {
  public:
    explicit RangeMerge(std::span<const std::span<const GameSpan>> runs);

    // False once every range has been given.
    bool next(GameSpan& joined);

  private:
    const GameSpan* nextOfAllRuns();

    std::span<const std::span<const GameSpan>> runs_;
    std::vector<std::size_t> positions_;
    GameSpan pending_{};
};

// Whether a range that meets the end of the input at `at` is still whole: a range may end one
// byte past the input's end, for the line feed that the input's last line lacks and that the
// copy adds.
constexpr bool endsWithMissingLineFeed(std::uint64_t at, std::uint64_t rangeEnd) {
    return at + 1 == rangeEnd;
}

// The bytes a copy of the runs reads.
std::uint64_t bytesOfRanges(std::span<const std::span<const GameSpan>> runs);
// The length of the longest range that RangeMerge gives for the runs, or `enough` once one is
// at least that long, without merging the rest.
std::uint64_t longestJoinedRange(std::span<const std::span<const GameSpan>> runs,
                                 std::uint64_t enough);

}  // namespace quorvane
