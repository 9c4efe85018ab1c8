// Reads a part of a source through its positional reads.
#include "input/OffsetSource.h"

namespace quorvane {

ReadResult OffsetSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = inner().readAt(position_, buffer, capacity, count);
    if (result == ReadResult::Data) position_ += count;
    if (result == ReadResult::End && position_ < expectedSize_) return ReadResult::Error;
    return result;
}

}  // namespace quorvane
