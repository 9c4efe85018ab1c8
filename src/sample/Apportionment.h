// The apportionment of a sample over the ECO groups in proportion to their sizes.
#pragma once

#include <cstdint>
#include <functional>

#include "core/GameSpan.h"
#include "sample/WideDraw.h"

namespace quorvane {

// Returns a value in [0, weightSum); weightSum is never 0.
using WeightDraw = std::function<WideUnsigned(WideUnsigned weightSum)>;

// Each group's cumulative quota once `count` more games have been handed out: its
// proportional share of the cumulative target rounded down, plus the games that the
// rounding leaves over, handed out one at a time to groups drawn with a weight of how far
// each lags behind its exact share. All products are exact (128-bit).
//
// `sizes` must not all be 0. The quotas sum to selectedBefore + count, and while that does not
// exceed the pool no quota exceeds its group's size.
GroupCounts apportion(const GroupCounts& sizes, const GroupCounts& usedInGroup,
                      std::uint64_t selectedBefore, std::uint64_t count, const WeightDraw& draw);

}  // namespace quorvane
