#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "input/ByteSource.h"

namespace quorvane {

// Passes a source through, counting the bytes that front-to-back reads take from it, and
// calling a listener after each such read: once per chunk, so that whoever watches the
// load can look at a clock that often without slowing the reader. The count may be read
// from another thread.
class ProgressSource final : public ByteSource {
  public:
    using Listener = std::function<void(std::uint64_t bytesRead)>;

    explicit ProgressSource(std::unique_ptr<ByteSource> inner, Listener listener = {});

    void setListener(Listener listener) { listener_ = std::move(listener); }
    std::uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    // Counted only once asked for, for the loads that read a file in parts on several
    // threads; the listener is never called from here, since those threads are not the one
    // that set it.
    void countPositionalReads(bool counted) { positionalReadsCounted_ = counted; }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        const ReadResult result = inner_->readAt(offset, buffer, capacity, count);
        if (positionalReadsCounted_) bytesRead_.fetch_add(count, std::memory_order_relaxed);
        return result;
    }
    std::optional<FileIdentity> identity() const override { return inner_->identity(); }
    std::string failureMessage() const override { return inner_->failureMessage(); }
    bool readsAgainCheaply() const override { return inner_->readsAgainCheaply(); }
    std::optional<std::uint64_t> parallelReadSize() const override {
        return inner_->parallelReadSize();
    }
    bool sizeIsGuessed() const override { return inner_->sizeIsGuessed(); }
    bool sizeProvedWrong() const override { return inner_->sizeProvedWrong(); }
    void settleSize() override { inner_->settleSize(); }
    std::vector<std::uint64_t> independentStarts() const override {
        return inner_->independentStarts();
    }
    bool readsAtInParallel() const override { return inner_->readsAtInParallel(); }

  private:
    std::unique_ptr<ByteSource> inner_;
    Listener listener_;
    std::atomic<std::uint64_t> bytesRead_ = 0;
    bool positionalReadsCounted_ = false;
};

}  // namespace quorvane
