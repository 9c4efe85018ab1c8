// Refills and classifies the fast path's window.
#include "pgn/fast/ScanWindow.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace quorvane {

namespace {

// Blocks classified at a time: 16 KiB of input, whose masks stay in the first-level cache.
constexpr std::size_t kBatchBlocks = 256;
// What a window holds at first.
constexpr std::size_t kFirstAllocation = std::size_t{64} << 10;

std::size_t roundUpToBlock(std::size_t size) {
    return (size + kBlockSize - 1) / kBlockSize * kBlockSize;
}

}  // namespace

ScanWindow::ScanWindow(ByteSource& source, const BlockClassifier& classifier, std::size_t capacity,
                       std::uint64_t sourceOffset, ScanStart start)
    : source_(source),
      classifier_(classifier),
      capacity_(std::max<std::size_t>(capacity, 1)),
      begin_(sourceOffset),
      masks_(new BlockMasks[kBatchBlocks]),
      checkpoint_(start) {
    if (start.offset < sourceOffset) throw std::logic_error("scan starts before its source");
    allocate(std::min(capacity_, kFirstAllocation));
    data_[-1] = '\n';
    padLastBlock();
}

// One block in front (for the byte before the first) and one behind (padding), plus room to
// align the blocks for aligned vector loads.
void ScanWindow::allocate(std::size_t bytes) {
    std::unique_ptr<char[]> storage(new char[roundUpToBlock(bytes) + 3 * kBlockSize]);
    const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
    char* const data = storage.get() + (kBlockSize - address % kBlockSize) + kBlockSize;
    if (data_ != nullptr) std::memcpy(data - 1, data_ - 1, size_ + 1);
    storage_ = std::move(storage);
    data_ = data;
    allocated_ = bytes;
}

ReadResult ScanWindow::refill(std::uint64_t keepFrom) {
    countLinesUpTo(keepFrom);
    const auto drop = static_cast<std::size_t>(keepFrom - begin_);
    if (drop > 0) {
        data_[-1] = data_[drop - 1];
        std::memmove(data_, data_ + drop, size_ - drop);
        size_ -= drop;
        begin_ = keepFrom;
    }
    batchCount_ = 0;
    if (state_ == State::Ended) return ReadResult::End;
    if (state_ == State::Failed) return ReadResult::Error;
    // Straight to the full size: the allocator keeps freed blocks of a thread for reuse, so
    // each step between would stay in memory.
    if (allocated_ < capacity_ && (lastReadFilled_ || size_ == allocated_)) allocate(capacity_);
    if (size_ == allocated_) return ReadResult::Data;  // nothing dropped, no room: nothing read

    std::size_t count = 0;
    const std::size_t wanted = allocated_ - size_;
    const ReadResult result = source_.read(data_ + size_, wanted, count);
    lastReadFilled_ = result == ReadResult::Data && count == wanted;
    if (result == ReadResult::Data) {
        size_ += count;
    } else {
        state_ = result == ReadResult::End ? State::Ended : State::Failed;
    }
    padLastBlock();
    return result;
}

void ScanWindow::padLastBlock() {
    std::memset(data_ + size_, 0, roundUpToBlock(size_ + 1) - size_);
}

void ScanWindow::classifyBatchAt(std::size_t block) {
    const std::size_t blocksHeld = roundUpToBlock(size_) / kBlockSize;
    if (block >= blocksHeld) throw std::logic_error("block outside the scan window");
    batchFirst_ = block;
    batchCount_ = std::min(kBatchBlocks, blocksHeld - block);
    classifier_.classify(data_ + block * kBlockSize, batchCount_, masks_.get());
}

void ScanWindow::countLinesUpTo(std::uint64_t offset) {
    if (offset <= checkpoint_.offset) return;
    if (offset > end()) throw std::logic_error("line count past the scan window");
    const char* from = data_ + (checkpoint_.offset - begin_);
    const char* to = data_ + (offset - begin_);
    const std::uint64_t lineFeeds =
        classifier_.countLineFeeds(from, static_cast<std::size_t>(to - from));
    if (lineFeeds > 0) {
        checkpoint_.line += static_cast<std::int64_t>(lineFeeds);
        const auto last =
            std::find(std::make_reverse_iterator(to), std::make_reverse_iterator(from), '\n');
        checkpoint_.lineStart = begin_ + static_cast<std::uint64_t>(last.base() - data_);
    }
    checkpoint_.offset = offset;
}

ScanStart ScanWindow::positionOf(std::uint64_t offset) {
    if (offset < checkpoint_.offset) throw std::logic_error("scan positions must not go back");
    countLinesUpTo(offset);
    return checkpoint_;
}

}  // namespace quorvane
