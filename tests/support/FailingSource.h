// FailingSource: bytes in memory whose reads fail like a bad disk at a chosen byte.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "input/ByteSource.h"

namespace quorvane::testing {

// Bytes in memory as a source whose reads fail like a bad disk: `read` delivers the first
// `readLimit` bytes and then fails, and `readAt` fails for any range that reaches byte
// `readAtLimit`. With no limits it reads as MemorySource does.
class FailingSource final : public ByteSource {
  public:
    static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

    explicit FailingSource(std::string bytes, std::uint64_t readLimit = kNever,
                           std::uint64_t readAtLimit = kNever)
        : bytes_(std::move(bytes)), readLimit_(readLimit), readAtLimit_(readAtLimit) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return std::nullopt; }

  private:
    std::string bytes_;
    std::uint64_t readLimit_;
    std::uint64_t readAtLimit_;
    std::uint64_t position_ = 0;
};

}  // namespace quorvane::testing
