// OffsetSource: another source read front to back from an offset, for a part of a parallel load.
#pragma once

#include <cstdint>

#include "input/ForwardingSource.h"

namespace quorvane {

// Reads another source front to back from an offset, with its positional reads, so that
// several readers can each take their own part of one input at the same time (the other
// source's readAt must allow that, as a file's does).
//
// An input that ends before `expectedSize` has shrunk since it was measured; that reads as
// an error, not as its end.
class OffsetSource final : public ForwardingSource {
  public:
    OffsetSource(ByteSource& source, std::uint64_t offset, std::uint64_t expectedSize = 0)
        : ForwardingSource(source), position_(offset), expectedSize_(expectedSize) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;

  private:
    std::uint64_t position_;
    std::uint64_t expectedSize_;
};

}  // namespace quorvane
