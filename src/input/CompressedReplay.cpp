// Reads a stretch of compressed bytes again, a chunk at a time.
#include "input/CompressedReplay.h"

#include <algorithm>

#include "input/ChunkBuffer.h"

namespace quorvane {

CompressedReplay::CompressedReplay(ByteSource& source, std::uint64_t from, std::uint64_t to)
    : source_(source),
      next_(from),
      end_(to),
      buffer_(std::make_unique_for_overwrite<char[]>(kChunkSize)) {}

bool CompressedReplay::readPiece() {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, end_ - next_));
    std::size_t got = 0;
    if (source_.readAt(next_, buffer_.get(), wanted, got) != ReadResult::Data) return false;
    next_ += got;
    in_ = buffer_.get();
    inEnd_ = in_ + got;
    return true;
}

}  // namespace quorvane
