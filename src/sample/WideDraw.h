// Draws below bounds wider than 32 bits from the generator.
#pragma once

#include <cstdint>

#include "sample/MersenneTwister.h"

namespace quorvane {

// Exact products of group sizes and counts can exceed 64 bits on very large pools.
__extension__ typedef unsigned __int128 WideUnsigned;

// A draw in [0, bound). Below 2^32 it is exactly nextBelow(bound); from 2^32 up it joins two
// outputs, the first as the high half, and takes the remainder.
inline WideUnsigned drawBelow(MersenneTwister& source, WideUnsigned bound) {
    if (bound < (WideUnsigned{1} << 32)) {
        return source.nextBelow(static_cast<std::uint32_t>(bound));
    }
    const std::uint64_t high = source.next();
    const std::uint64_t low = source.next();
    return WideUnsigned{(high << 32) | low} % bound;
}

}  // namespace quorvane
