// PaddedSource: inputs of billions of bytes made up as they are read.
#pragma once

#include <cstdint>
#include <string>

#include "input/ByteSource.h"

namespace quorvane::testing {

// `head`, then `padding` copies of `fill`, then `tail`, made up as they are read: inputs of
// billions of bytes without a file of that size.
class PaddedSource final : public ByteSource {
  public:
    PaddedSource(std::string head, std::uint64_t padding, char fill, std::string tail)
        : head_(std::move(head)), padding_(padding), fill_(fill), tail_(std::move(tail)) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    std::optional<FileIdentity> identity() const override { return std::nullopt; }

    std::uint64_t size() const { return head_.size() + padding_ + tail_.size(); }

  private:
    std::string head_;
    std::uint64_t padding_;
    char fill_;
    std::string tail_;
    std::uint64_t position_ = 0;
};

}  // namespace quorvane::testing
