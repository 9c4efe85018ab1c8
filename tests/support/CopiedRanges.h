// The copy of game ranges into a fresh output file, read back: what the copy tests compare.
#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "copy/ParallelGameCopy.h"
#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "output/CopyResult.h"

namespace quorvane::testing {

// Runs of ranges, each in input order.
using Runs = std::vector<std::vector<GameSpan>>;

struct Copied {
    CopyResult result;
    std::string bytes;
    bool operator==(const Copied&) const = default;
};

void PrintTo(const Copied& copied, std::ostream* out);

// copyGameRanges with read chunks of `chunkSize`.
Copied copyOf(ByteSource& input, const Runs& runs, std::size_t chunkSize = kChunkSize);
Copied copyRuns(ByteSource& input, const std::vector<std::span<const GameSpan>>& runs,
                std::size_t chunkSize = kChunkSize);
// copyGameRangesInParallel.
Copied copyInParallel(ByteSource& input, const Runs& runs, std::size_t threads,
                      std::size_t batchBytes = kCopyBatchBytes);

// The bytes of the copy of `spans` out of `bytes`, or "<copy failed>".
std::string copyOf(std::string_view bytes, const std::vector<GameSpan>& spans,
                   std::size_t chunkSize = kChunkSize);
std::string copyRuns(std::string_view bytes, const std::vector<std::span<const GameSpan>>& runs,
                     std::size_t chunkSize = kChunkSize);

}  // namespace quorvane::testing
