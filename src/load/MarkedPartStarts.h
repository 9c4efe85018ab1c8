// MarkedPartStarts: the cuts of a parallel load near marks known up front, found when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/OnceOnly.h"
#include "input/ByteSource.h"
#include "load/PartStarts.h"

namespace quorvane {

// Where the parts of a load start when their marks are known before it (the starts of a
// compressed file's frames) but finding the game start near each costs the reading of its
// frame: 0, then for each mark the first game start between it and the next mark, or the
// mark itself where there is none (a part the join then reads again). Each cut is found once,
// by whichever thread asks first, which is the one that scans the part or the one before it.
class MarkedPartStarts final : public PartStarts {
  public:
    // `marks`: increasing, each above 0 and below `size`, the input's size.
    MarkedPartStarts(ByteSource& input, std::vector<std::uint64_t> marks, std::uint64_t size);

    std::optional<std::uint64_t> start(std::size_t part) override;
    // The part's mark: the next part starts there or after it.
    std::uint64_t nextStartAtLeast(std::size_t part) override;

  private:
    ByteSource& input_;
    std::vector<std::uint64_t> marks_;
    std::uint64_t size_;
    std::unique_ptr<OnceOnly[]> found_;
    std::vector<std::uint64_t> cuts_;
};

}  // namespace quorvane
