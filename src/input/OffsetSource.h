#pragma once

#include <cstdint>

#include "input/ByteSource.h"

namespace quorvane {

// Reads another source front to back from an offset, with its positional reads, so that
// several readers can each take their own part of one input at the same time (the other
// source's readAt must allow that, as a file's does).
//
// An input that ends before `expectedSize` has shrunk since it was measured; that reads as
// an error, not as its end.
class OffsetSource final : public ByteSource {
  public:
    OffsetSource(ByteSource& source, std::uint64_t offset, std::uint64_t expectedSize = 0)
        : source_(source), position_(offset), expectedSize_(expectedSize) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return source_.readAt(offset, buffer, capacity, count);
    }
    std::optional<FileIdentity> identity() const override { return source_.identity(); }
    std::string failureMessage() const override { return source_.failureMessage(); }
    bool readsAgainCheaply() const override { return source_.readsAgainCheaply(); }
    std::optional<std::uint64_t> parallelReadSize() const override {
        return source_.parallelReadSize();
    }
    bool sizeIsGuessed() const override { return source_.sizeIsGuessed(); }
    bool sizeProvedWrong() const override { return source_.sizeProvedWrong(); }
    void settleSize() override { source_.settleSize(); }
    std::vector<std::uint64_t> independentStarts() const override {
        return source_.independentStarts();
    }
    bool readsAtInParallel() const override { return source_.readsAtInParallel(); }

  private:
    ByteSource& source_;
    std::uint64_t position_;
    std::uint64_t expectedSize_;
};

}  // namespace quorvane
