// Reads a source held in memory.
#include "input/MemorySource.h"

#include <algorithm>
#include <cstring>

namespace quorvane {

ReadResult MemorySource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    return readAtAndMoveOn(position_, buffer, capacity, count);
}

ReadResult MemorySource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                std::size_t& count) {
    count = 0;
    if (offset >= bytes_.size()) return ReadResult::End;
    // The check above keeps the subtraction from wrapping; with 10 bytes held, offset 7 and
    // capacity 8 give a count of 3.
    count = std::min(capacity, bytes_.size() - static_cast<std::size_t>(offset));
    // Only a zero capacity gets here, and it reads as the end.
    if (count == 0) return ReadResult::End;
    std::memcpy(buffer, bytes_.data() + offset, count);
    return ReadResult::Data;
}

}  // namespace quorvane
