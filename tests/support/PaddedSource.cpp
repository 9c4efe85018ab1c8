// PaddedSource's reads, made up from the head, the padding and the tail.
#include "support/PaddedSource.h"

#include <algorithm>
#include <cstring>

namespace quorvane::testing {

// Serves reads of a virtual input without ever storing its padding. Sequential reads keep their
// place in position_, while readAt works from the offset alone and changes no member.
ReadResult PaddedSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    return readAtAndMoveOn(position_, buffer, capacity, count);
}

ReadResult PaddedSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                std::size_t& count) {
    count = 0;
    const std::uint64_t tailStart = head_.size() + padding_;
    // Each pass copies from one region, so a read may cross all three. With head 3, padding 10 and
    // tail 2, reading 12 bytes at offset 2 takes 1, 10 and 1.
    while (count < capacity && offset < size()) {
        std::size_t piece = 0;
        if (offset < head_.size()) {
            piece = std::min<std::uint64_t>(capacity - count, head_.size() - offset);
            std::memcpy(buffer + count, head_.data() + offset, piece);
        } else if (offset < tailStart) {
            piece = std::min<std::uint64_t>(capacity - count, tailStart - offset);
            std::memset(buffer + count, fill_, piece);
        } else {
            piece = std::min<std::uint64_t>(capacity - count, size() - offset);
            std::memcpy(buffer + count, tail_.data() + (offset - tailStart), piece);
        }
        count += piece;
        offset += piece;
    }
    return count > 0 ? ReadResult::Data : ReadResult::End;
}

}  // namespace quorvane::testing
