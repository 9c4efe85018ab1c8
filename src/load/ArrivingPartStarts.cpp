// Finds the cuts of an arriving input one mark after another, as its bytes come.
#include "load/ArrivingPartStarts.h"

#include <algorithm>
#include <stdexcept>

#include "load/CutSearch.h"

namespace quorvane {

ArrivingPartStarts::ArrivingPartStarts(ByteSource& input, std::uint64_t partSize)
    : input_(input), partSize_(std::max<std::uint64_t>(partSize, 1)), nextMark_(partSize_) {}

std::optional<std::uint64_t> ArrivingPartStarts::start(std::size_t part) {
    if (const auto found = known(part)) return *found;
    const std::lock_guard search(searchMutex_);
    for (;;) {
        if (const auto found = known(part)) return *found;
        findNextCut();
    }
}

std::uint64_t ArrivingPartStarts::nextStartAtLeast(std::size_t part) {
    const std::lock_guard lock(knownMutex_);
    if (part < firstKept_) throw std::logic_error("a forgotten part");
    return part - firstKept_ < marks_.size() ? marks_[part - firstKept_] + partSize_
                                             : starts_.back();
}

// The last part known stays, for the cuts found after it.
void ArrivingPartStarts::forgetBefore(std::size_t part) {
    const std::lock_guard lock(knownMutex_);
    while (firstKept_ < part && starts_.size() > 1) {
        starts_.pop_front();
        marks_.pop_front();
        ++firstKept_;
    }
}

// The answer for `part` when it is known already: its start, or nothing for no such part.
std::optional<std::optional<std::uint64_t>> ArrivingPartStarts::known(std::size_t part) {
    const std::lock_guard lock(knownMutex_);
    if (part < firstKept_) throw std::logic_error("a forgotten part");
    if (part - firstKept_ < starts_.size())
        return std::optional<std::uint64_t>{starts_[part - firstKept_]};
    if (complete_) return std::optional<std::uint64_t>{};
    return std::nullopt;
}

// A read that fails at a mark ends the cuts there too: the part before it reads on to the
// failure, which the load reports as one reader would.
void ArrivingPartStarts::findNextCut() {
    const std::uint64_t mark = nextMark_;
    nextMark_ += partSize_;
    const std::vector<char> bytes = bytesToSearch(input_, mark);
    const std::optional<std::uint64_t> cut = gameStartIn(bytes, mark);
    const std::lock_guard lock(knownMutex_);
    if (bytes.empty()) {
        complete_ = true;
    } else if (cut && *cut > starts_.back()) {
        starts_.push_back(*cut);
        marks_.push_back(mark);
    }
}

}  // namespace quorvane
