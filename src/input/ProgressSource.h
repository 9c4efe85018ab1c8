// ProgressSource: counts the bytes a load has read and tells a listener.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "input/ArrivingInput.h"
#include "input/ForwardingSource.h"

namespace quorvane {

// Passes a source through, counting the bytes that front-to-back reads take from it, and
// calling a listener after each such read: once per chunk, so that whoever watches the
// load can look at a clock that often without slowing the reader. The count may be read
// from another thread.
class ProgressSource final : public ForwardingSource {
  public:
    using Listener = std::function<void(std::uint64_t bytesRead)>;

    explicit ProgressSource(std::unique_ptr<ByteSource> inner, Listener listener = {});

    void setListener(Listener listener) { listener_ = std::move(listener); }
    // An input that takes itself in counts what it has taken, not what its readers took.
    std::uint64_t bytesRead() const {
        const std::uint64_t takenIn = arriving_ != nullptr ? arriving_->bytesTakenIn() : 0;
        return std::max(bytesRead_.load(std::memory_order_relaxed), takenIn) +
               positionalBytes_.load(std::memory_order_relaxed) / positionalPasses_;
    }

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    // Counted only once asked for, for the loads that read a file in parts on several
    // threads; the listener is never called from here, since those threads are not the one
    // that set it. Each byte counts as 1/`passes` of one where the load reads the file that
    // many times at offsets (a bzip2 file's blocks, decoded once for their sizes and again
    // for their games), so that the count still ends at the file's size.
    void countPositionalReads(bool counted, unsigned passes = 1) {
        positionalReadsCounted_ = counted;
        positionalPasses_ = passes;
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        const ReadResult result = inner().readAt(offset, buffer, capacity, count);
        if (positionalReadsCounted_) positionalBytes_.fetch_add(count, std::memory_order_relaxed);
        return result;
    }

  protected:
    // The bytes an input takes in by itself are counted there (bytesRead).
    bool passesTakingIn() const override { return true; }

  private:
    std::unique_ptr<ByteSource> owned_;
    // The input behind it that may take itself in, as it stood when wrapped: what it takes
    // in is counted even once a read-ahead in between has started reading it.
    const ArrivingInput* arriving_;
    Listener listener_;
    std::atomic<std::uint64_t> bytesRead_ = 0;
    std::atomic<std::uint64_t> positionalBytes_ = 0;
    bool positionalReadsCounted_ = false;
    unsigned positionalPasses_ = 1;
};

}  // namespace quorvane
