// The whole text of a byte source, read in reads of a given size.
#pragma once

#include <cstddef>
#include <string>

#include "input/ByteSource.h"

namespace quorvane::testing {

// Reads `source` front to back in reads of `capacity` until a read gives no data; `last` is
// the result that ended it. Every read that gives Data must give at least one byte.
std::string readAll(ByteSource& source, std::size_t capacity, ReadResult& last);

}  // namespace quorvane::testing
