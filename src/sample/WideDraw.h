// Draws below bounds wider than 32 bits from the generator.
#pragma once

#include <cstdint>

#include "sample/MersenneTwister.h"

namespace quorvane {

// Exact products of group sizes and counts can exceed 64 bits on very large pools.
__extension__ typedef unsigned __int128 WideUnsigned;

inline constexpr WideUnsigned kOneOutputBound = WideUnsigned{1} << 32;

// How many generator outputs a draw below `bound` takes.
inline constexpr unsigned outputsPerDraw(WideUnsigned bound) {
    return bound < kOneOutputBound ? 1 : 2;
}

// The draw from two outputs: the first as the high half, the remainder of the whole.
inline WideUnsigned joinedRemainder(std::uint64_t high, std::uint64_t low, WideUnsigned bound) {
    return WideUnsigned{(high << 32) | low} % bound;
}

// A draw in [0, bound). Below 2^32 it is exactly nextBelow(bound); from 2^32 up it joins two
// outputs, the first as the high half, and takes the remainder. `Source` is the process's
// generator (MersenneTwister) or a kept copy of its state (MersenneTwisterState).
template <typename Source>
WideUnsigned drawBelow(Source& source, WideUnsigned bound) {
    if (outputsPerDraw(bound) == 1) {
        return source.nextBelow(static_cast<std::uint32_t>(bound));
    }
    const std::uint64_t high = source.next();
    const std::uint64_t low = source.next();
    return joinedRemainder(high, low, bound);
}

}  // namespace quorvane
