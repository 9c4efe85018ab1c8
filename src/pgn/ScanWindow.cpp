/*
 * Slides a fixed-size buffer over a byte source and addresses its content by absolute offsets.
 * refill drops the bytes before a given offset, moves the rest to the front and reads into the
 * freed room; classifyBatchAt then fills the masks for a run of the blocks held. The line
 * checkpoint moves only forward, and refill carries it past whatever it drops, because those bytes
 * can no longer be counted afterwards.
 */
#include "pgn/ScanWindow.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace quorvane {

namespace {

// Blocks classified at a time: 16 KiB of input, whose masks stay in the first-level cache.
constexpr std::size_t kBatchBlocks = 256;

std::size_t roundUpToBlock(std::size_t size) {
    return (size + kBlockSize - 1) / kBlockSize * kBlockSize;
}

}  // namespace

ScanWindow::ScanWindow(ByteSource& source, const BlockClassifier& classifier, std::size_t capacity,
                       std::uint64_t sourceOffset, ScanStart start)
    : source_(source),
      classifier_(classifier),
      capacity_(std::max<std::size_t>(capacity, 1)),
      // One block in front (for the byte before the first) and one behind (padding), plus
      // room to align the blocks for aligned vector loads.
      storage_(new char[roundUpToBlock(capacity_) + 3 * kBlockSize]),
      begin_(sourceOffset),
      masks_(new BlockMasks[kBatchBlocks]),
      checkpoint_(start) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    // The term in parentheses is 1 to 64, so data_ lands on a block boundary with at least 65
    // bytes in front of it, which keeps data_[-1] inside the storage.
    data_ = storage_.get() + (kBlockSize - address % kBlockSize) + kBlockSize;
    data_[-1] = '\n';
    padLastBlock();
    if (start.offset < sourceOffset) throw std::logic_error("scan starts before its source");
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
    // The move and the read both change what a block holds, so masks computed earlier no longer
    // apply.
    batchCount_ = 0;
    // End and failure are remembered: later calls still drop bytes but do not ask the source
    // again.
    if (state_ == State::Ended) return ReadResult::End;
    if (state_ == State::Failed) return ReadResult::Error;
    if (size_ == capacity_) return ReadResult::Data;  // nothing dropped, no room: nothing read

    std::size_t count = 0;
    const ReadResult result = source_.read(data_ + size_, capacity_ - size_, count);
    if (result == ReadResult::Data) {
        size_ += count;
    } else {
        state_ = result == ReadResult::End ? State::Ended : State::Failed;
    }
    padLastBlock();
    return result;
}

void ScanWindow::padLastBlock() {
    // The + 1 gives a full last block a whole block of zeros behind it: 70 bytes get 58, 64 bytes
    // get 64.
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
        // The backward search meets the last line feed first, and base() points one past it, at
        // the first byte of the current line.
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
