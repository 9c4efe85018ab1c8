#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "io/ByteSource.h"

namespace quorvane {

// Passes a source through, counting the bytes that front-to-back reads take from it, and
// calling a listener after each such read: once per chunk, so that whoever watches the
// load can look at a clock that often without slowing the reader. Positional reads are
// passed through uncounted. The count may be read from another thread.
class ProgressSource final : public ByteSource {
  public:
    using Listener = std::function<void(std::uint64_t bytesRead)>;

    explicit ProgressSource(std::unique_ptr<ByteSource> inner, Listener listener = {});

    void setListener(Listener listener) { listener_ = std::move(listener); }
    std::uint64_t bytesRead() const { return bytesRead_.load(std::memory_order_relaxed); }

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return inner_->readAt(offset, buffer, capacity, count);
    }
    std::optional<FileIdentity> identity() const override { return inner_->identity(); }
    std::string failureMessage() const override { return inner_->failureMessage(); }
    bool readsAgainCheaply() const override { return inner_->readsAgainCheaply(); }

  private:
    std::unique_ptr<ByteSource> inner_;
    Listener listener_;
    std::atomic<std::uint64_t> bytesRead_ = 0;
};

}  // namespace quorvane
