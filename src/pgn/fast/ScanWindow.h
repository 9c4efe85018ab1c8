// ScanWindow: the bytes of the input the fast path looks at, with their classified blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "input/ByteSource.h"
#include "pgn/fast/BlockClassifier.h"

namespace quorvane {

// A place in the input where a reader may start: the byte offset, the line counter as it
// stands before that byte is read (one more than the line feeds before it), and the offset of
// the first byte of its line, from which the column follows.
struct ScanStart {
    std::uint64_t offset = 0;
    std::int64_t line = 1;
    std::uint64_t lineStart = 0;

    friend bool operator==(const ScanStart&, const ScanStart&) = default;
};

// The bytes of a front-to-back source that a scan is looking at, with the masks of their
// 64-byte blocks (classified when first asked for) and the line count of any offset in them.
//
// The window holds up to `capacity` bytes. A refill drops the bytes before an offset the
// caller still needs and reads behind the rest. The byte before the first one held stays
// readable, and the block holding the last byte is padded with zeros, which are in no mask.
// It starts small and grows to its capacity once the source fills it, so that a small input
// costs little.
class ScanWindow {
  public:
    // The source's first byte stands at `sourceOffset`; the byte before it reads as a line
    // feed, which it is at the input's start and at every line start. A scan that starts
    // elsewhere starts the source one byte early, so that the byte before its first byte is
    // the real one. Lines are counted from `start`, which lies at or after `sourceOffset`.
    ScanWindow(ByteSource& source, const BlockClassifier& classifier, std::size_t capacity,
               std::uint64_t sourceOffset, ScanStart start);

    ScanWindow(const ScanWindow&) = delete;
    ScanWindow& operator=(const ScanWindow&) = delete;

    // Stream offsets of the bytes held: [begin(), end()).
    std::uint64_t begin() const { return begin_; }
    std::uint64_t end() const { return begin_ + size_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // bytes()[0] is the byte at begin(); bytes()[-1] is readable too.
    const char* bytes() const { return data_; }

    // The source has nothing more: it ended, or a read failed.
    bool atEnd() const { return state_ != State::Reading; }
    bool failed() const { return state_ == State::Failed; }

    // Whether a refill keeping the bytes from `keepFrom` on could read anything.
    bool canReadAfterDropping(std::uint64_t keepFrom) const {
        return !atEnd() && keepFrom <= end() && end() - keepFrom < capacity_;
    }

    // Drops the bytes before `keepFrom` (begin() <= keepFrom <= end()) and reads more, once.
    // Data: end() has grown. End and Error: atEnd() from now on.
    ReadResult refill(std::uint64_t keepFrom);

    // The masks of block `block` of bytes(); it must hold at least one byte of the window.
    const BlockMasks& masks(std::size_t block) {
        if (block - batchFirst_ >= batchCount_) classifyBatchAt(block);
        return masks_[block - batchFirst_];
    }

    // Where `offset` stands. Offsets asked for must not decrease, and must lie in
    // [begin(), end()].
    ScanStart positionOf(std::uint64_t offset);

    const ByteSource& source() const { return source_; }

  private:
    enum class State { Reading, Ended, Failed };

    void allocate(std::size_t bytes);
    void classifyBatchAt(std::size_t block);
    void padLastBlock();
    void countLinesUpTo(std::uint64_t offset);

    ByteSource& source_;
    const BlockClassifier& classifier_;
    std::size_t capacity_;
    std::size_t allocated_ = 0;
    std::unique_ptr<char[]> storage_;
    char* data_ = nullptr;
    bool lastReadFilled_ = false;
    std::uint64_t begin_;
    std::size_t size_ = 0;
    State state_ = State::Reading;

    std::unique_ptr<BlockMasks[]> masks_;
    std::size_t batchFirst_ = 0;
    std::size_t batchCount_ = 0;

    // Lines are counted up to a checkpoint that only moves forward, so each byte is
    // counted once however often positions are asked for.
    ScanStart checkpoint_;
};

}  // namespace quorvane
