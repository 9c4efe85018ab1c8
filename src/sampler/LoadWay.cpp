// Chooses between the full load and the sparse one by the memory the ranges would take.
#include "sampler/LoadWay.h"

#include <algorithm>
#include <limits>

namespace quorvane {

std::optional<std::uint64_t> textSizeEstimate(const ByteSource& input, bool compressed,
                                              std::optional<std::uint64_t> inputSize) {
    std::optional<std::uint64_t> stored = inputSize;
    if (!stored) {
        const std::optional<FileIdentity> identity = input.openedIdentity();
        if (identity && identity->isRegularFile) stored = identity->size;
    }
    if (!stored) return std::nullopt;
    return compressed ? *stored * kEstimatedTextPerCompressedByte : *stored;
}

bool loadsSparsely(std::optional<std::uint64_t> textBytes,
                   std::optional<std::uint64_t> usableMemory, std::uint64_t chosenGames) {
    if (!textBytes || !usableMemory) return false;
    const std::uint64_t rangeBytes = *textBytes / kEstimatedBytesPerGame * kFullLoadBytesPerGame;
    const std::uint64_t mostChosen =
        std::numeric_limits<std::uint64_t>::max() / kSparseBytesPerChosenGame;
    const std::uint64_t chosenBytes = std::min(chosenGames, mostChosen) * kSparseBytesPerChosenGame;
    return rangeBytes > *usableMemory / kFullLoadShareOfMemory && chosenBytes < rangeBytes;
}

}  // namespace quorvane
