// MemorySource: bytes held in memory as a source, for tests and benchmarks.
#pragma once

#include <cstddef>
#include <string_view>

#include "input/ByteSource.h"

namespace quorvane {

// Bytes already in memory, read as a source. The bytes must outlive the source.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::string_view bytes, std::optional<FileIdentity> identity = {})
        : bytes_(bytes), identity_(identity) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return identity_; }

  private:
    std::string_view bytes_;
    std::uint64_t position_ = 0;
    std::optional<FileIdentity> identity_;
};

}  // namespace quorvane
