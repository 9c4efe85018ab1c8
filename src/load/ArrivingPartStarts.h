// ArrivingPartStarts: the cuts of a parallel load found while its input arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "input/ByteSource.h"
#include "load/PartStarts.h"

namespace quorvane {

// How far apart the marks of a load of an arriving input are: parts small enough that the
// part under way when the input ends is soon scanned, large enough that looking for their
// cuts costs little.
inline constexpr std::uint64_t kArrivingPartSize = std::uint64_t{4} << 20;

// Where the parts of a load start in an input whose size is known only at its end (a pipe
// taken in on a thread of its own), or need not be known (a file read in parts of its own
// size): 0, then near each multiple of `partSize`, at the first game start within
// kCutSearchSize bytes of it (a mark without one gets no cut). Found in order as the bytes
// arrive, waiting for them; any thread may ask. Only the parts not forgotten are kept, so that
// the memory does not grow with the input.
class ArrivingPartStarts final : public PartStarts {
  public:
    ArrivingPartStarts(ByteSource& input, std::uint64_t partSize);

    std::optional<std::uint64_t> start(std::size_t part) override;
    // The mark after the one the part's start was found at: a later cut is found past it.
    std::uint64_t nextStartAtLeast(std::size_t part) override;
    void forgetBefore(std::size_t part) override;

  private:
    std::optional<std::optional<std::uint64_t>> known(std::size_t part);
    void findNextCut();

    ByteSource& input_;
    std::uint64_t partSize_;
    // The search takes one reader at a time; what it found can be read meanwhile.
    std::mutex searchMutex_;
    std::uint64_t nextMark_;
    std::mutex knownMutex_;
    // Of the parts from `firstKept_` on: each one's start, and the mark it was found at.
    std::size_t firstKept_ = 0;
    std::deque<std::uint64_t> starts_{0};
    std::deque<std::uint64_t> marks_{0};
    bool complete_ = false;
};

}  // namespace quorvane
