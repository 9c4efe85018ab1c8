// The whole text of a byte source, read in reads of a given size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "input/ByteSource.h"

namespace quorvane::testing {

// Reads `source` front to back in reads of `capacity` until a read gives no data; `last` is
// the result that ended it. Every read that gives Data must give at least one byte.
std::string readAll(ByteSource& source, std::size_t capacity, ReadResult& last);

// Up to `size` bytes of `source` from `offset` by positional reads: fewer where a read ends
// or fails first.
std::string readRange(ByteSource& source, std::uint64_t offset, std::size_t size);

// A source's text read front to back, and the result that ended the reading.
struct Decoded {
    std::string text;
    ReadResult last = ReadResult::Data;
    bool operator==(const Decoded&) const = default;
};

inline void PrintTo(const Decoded& decoded, std::ostream* out) {
    *out << decoded.text.size() << " bytes, then "
         << (decoded.last == ReadResult::End ? "the end" : "an error");
}

}  // namespace quorvane::testing
