// FailingSource's reads and their failures.
#include "support/FailingSource.h"

#include <algorithm>
#include <cstring>

namespace quorvane::testing {

namespace {

ReadResult copyOut(const std::string& bytes, std::uint64_t offset, std::uint64_t limit,
                   char* buffer, std::size_t capacity, std::size_t& count) {
    // Set before the early returns, because read() adds `count` to its position whatever the
    // result.
    count = 0;
    // Tested before the end: with 10 bytes and a limit of 10, offset 10 gives Error, while kNever
    // gives End.
    if (offset >= limit) return ReadResult::Error;
    if (offset >= bytes.size()) return ReadResult::End;
    // With 10 bytes, limit 6, offset 4 and capacity 8, this leaves 2 bytes.
    const std::uint64_t available = std::min<std::uint64_t>(bytes.size(), limit) - offset;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, available));
    std::memcpy(buffer, bytes.data() + offset, count);
    return ReadResult::Data;
}

}  // namespace

ReadResult FailingSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = copyOut(bytes_, position_, readLimit_, buffer, capacity, count);
    position_ += count;
    return result;
}

ReadResult FailingSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                 std::size_t& count) {
    // Leaves `position_` alone, so sequential reads carry on undisturbed.
    return copyOut(bytes_, offset, readAtLimit_, buffer, capacity, count);
}

}  // namespace quorvane::testing
