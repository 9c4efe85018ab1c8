// Fills a chunk buffer from a source, front to back or at an offset.
#include "input/ChunkBuffer.h"

namespace quorvane {

// One byte more than the capacity, zeroed, so `begin()[-1]` can be read before the first fill.
ChunkBuffer::ChunkBuffer(std::size_t chunkSize)
    : capacity_(chunkSize == 0 ? 1 : chunkSize), data_(std::make_unique<char[]>(capacity_ + 1)) {}

ReadResult ChunkBuffer::fill(ByteSource& source) {
    // The chunk begins at index 1, so index `size_` is its last byte: 4 bytes lie at 1 to 4. After
    // an empty chunk the byte kept earlier stays.
    if (size_ > 0) data_[0] = data_[size_];
    offset_ += size_;
    std::size_t count = 0;
    const ReadResult result = source.read(data_.get() + 1, capacity_, count);
    return take(result, count);
}

ReadResult ChunkBuffer::fillAt(ByteSource& source, std::uint64_t offset, std::uint64_t limit) {
    offset_ = offset;
    std::size_t count = 0;
    const std::size_t wanted = limit < capacity_ ? static_cast<std::size_t>(limit) : capacity_;
    const ReadResult result = source.readAt(offset, data_.get() + 1, wanted, count);
    return take(result, count);
}

ReadResult ChunkBuffer::take(ReadResult result, std::size_t count) {
    // A zero size also keeps the next `fill` from advancing `offset_` again.
    size_ = result == ReadResult::Data ? count : 0;
    return result;
}

}  // namespace quorvane
