// The size of a source that need not know it, found by positional reads.
#pragma once

#include <cstdint>
#include <optional>

#include "input/ByteSource.h"

namespace quorvane {

// Found by reads of one byte at growing offsets, then by halving (a spooled pipe learns its
// size by reading to the end): nothing when a read fails.
std::optional<std::uint64_t> sizeByReading(ByteSource& source);

}  // namespace quorvane
