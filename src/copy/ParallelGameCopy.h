// The copy of chosen ranges read by several threads and written in order.
#pragma once

#include <cstddef>
#include <span>

#include "copy/GameCopy.h"
#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "output/OutputFile.h"

namespace quorvane {

// The bytes one thread of a parallel copy reads at a time: small enough that the reads of a
// sample of a thousand games spread over the threads, large enough that a whole file copied
// costs few hand-overs.
inline constexpr std::size_t kCopyBatchBytes = std::size_t{64} << 10;
// A copy is made of small positional reads, each mostly the cost of its system call: a few
// threads take most of that out of the time a copy takes.
inline constexpr std::size_t kCopyThreads = 4;

// copyGameRanges with the reads of the ranges spread over up to `threads` threads, while the
// calling thread writes what they read, in input order. A complete copy writes the same bytes
// and gives the same result; after a failure the output may hold another part of the bytes
// before it, so this copy is for outputs that a failed copy leaves unused (temporary files).
// `input` must allow `readAt` from several threads at once (see
// RandomAccessInput::readsAtInParallel). Small copies, and copies for which no thread can be
// started, are made by copyGameRanges.
CopyResult copyGameRangesInParallel(ByteSource& input,
                                    std::span<const std::span<const GameSpan>> sortedRuns,
                                    OutputFile& output, std::size_t threads = kCopyThreads,
                                    std::size_t batchBytes = kCopyBatchBytes);

}  // namespace quorvane
