// PartStarts: where the parts of a parallel load start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvane {

// Where the parts of a parallel load start: all known before the load (a file), or found as
// the input arrives (a pipe). Any thread may ask.
class PartStarts {
  public:
    virtual ~PartStarts() = default;

    // The start of part `part` (0 for the first), waiting for the input where its bytes have
    // not come yet; nothing where the input has no such part.
    virtual std::optional<std::uint64_t> start(std::size_t part) = 0;
    // For a part that has a start: an offset the next part's start is known not to lie
    // before, so that the part's scan can go that far without waiting to know it.
    virtual std::uint64_t nextStartAtLeast(std::size_t part) = 0;
    // No part before `part` is asked about again: what is known of them may be let go.
    virtual void forgetBefore(std::size_t /*part*/) {}
};

}  // namespace quorvane
