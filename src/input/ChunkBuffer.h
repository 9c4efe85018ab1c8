// ChunkBuffer: one chunk of a source at a time, and the chunk size of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "input/ByteSource.h"

namespace quorvane {

// The size in which inputs are read and outputs written. Readers take it as a parameter, so
// tests can put chunk boundaries anywhere with tiny chunks.
inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// One chunk of a source at a time. The last byte of the previous chunk stays readable just
// before `begin()`, so that a reader's lookahead byte survives a refill.
class ChunkBuffer {
  public:
    explicit ChunkBuffer(std::size_t chunkSize = kChunkSize);

    // Empties the chunk and counts the source's bytes from `offset` on.
    void startAt(std::uint64_t offset) {
        size_ = 0;
        offset_ = offset;
    }
    // Replaces the chunk by the source's next bytes. On End or Error the chunk is empty and
    // `offset` stands at the end of what was read.
    ReadResult fill(ByteSource& source);
    // Replaces the chunk by the bytes of the source from `offset` on, at most `limit` of them.
    ReadResult fillAt(ByteSource& source, std::uint64_t offset, std::uint64_t limit = UINT64_MAX);

    const char* begin() const { return data_.get() + 1; }
    const char* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // The source offset of `begin()`.
    std::uint64_t offset() const { return offset_; }

  private:
    ReadResult take(ReadResult result, std::size_t count);

    std::size_t capacity_;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace quorvane
