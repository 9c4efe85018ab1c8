// Finds the cut near each mark the first time a thread needs it.
#include "load/MarkedPartStarts.h"

#include <limits>

#include "load/CutSearch.h"

namespace quorvane {

MarkedPartStarts::MarkedPartStarts(ByteSource& input, std::vector<std::uint64_t> marks,
                                   std::uint64_t size)
    : input_(input),
      marks_(std::move(marks)),
      size_(size),
      found_(std::make_unique<OnceOnly[]>(marks_.size())),
      cuts_(marks_.size()) {}

std::optional<std::uint64_t> MarkedPartStarts::start(std::size_t part) {
    if (part == 0) return 0;
    if (part > marks_.size()) return std::nullopt;
    const std::size_t mark = part - 1;
    found_[mark].run([&] {
        const std::uint64_t from = marks_[mark];
        const std::uint64_t before = mark + 1 < marks_.size() ? marks_[mark + 1] : size_;
        const std::optional<std::uint64_t> cut = gameStartIn(bytesToSearch(input_, from), from);
        cuts_[mark] = cut && *cut < before ? *cut : from;
    });
    return cuts_[mark];
}

std::uint64_t MarkedPartStarts::nextStartAtLeast(std::size_t part) {
    return part < marks_.size() ? marks_[part] : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace quorvane
