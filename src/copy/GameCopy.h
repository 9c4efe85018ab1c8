// The exact copy of chosen byte ranges into outputs: one output, or several in one pass.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "output/CopyResult.h"
#include "output/OutputFile.h"
#include "output/ScratchFile.h"

namespace quorvane {

// Writes the bytes of the given ranges of `input` to `output`, in input order, as lines: a
// carriage return directly before a line feed is dropped, and a range that ends one past the
// input's end (its last line has no line feed) gets a line feed. Each run must be sorted by
// `begin`; the runs are merged. Empty ranges write nothing. Only the ranges are read, so the
// copy costs what it writes. Write errors are the output's to report.
CopyResult copyGameRanges(ByteSource& input, std::span<const std::span<const GameSpan>> sortedRuns,
                          OutputFile& output, std::size_t chunkSize = kChunkSize);

// A change to a copy: the input's bytes from `begin` to `end` written as `text` instead (an
// insertion where they are equal).
struct RangeEdit {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::string text;
};

// copyGameRanges of one sorted run of ranges, with the edits that lie inside a range made as
// its bytes are written; the edits are sorted and do not overlap, and those that do not lie
// inside one range are not made. The bytes of the edits' texts are written as they are.
CopyResult copyEditedRanges(ByteSource& input, std::span<const GameSpan> sortedRanges,
                            std::span<const RangeEdit> sortedEdits, OutputFile& output,
                            std::size_t chunkSize = kChunkSize);

// One output of a copy shared by several: the ranges it receives, where they go, and how its
// part of the copy went.
struct CopyTarget {
    std::span<const std::span<const GameSpan>> sortedRuns;
    ScratchFile* output = nullptr;
    CopyResult result = CopyResult::Copied;
};

// copyGameRanges for several outputs at once, in one pass over the input in increasing
// offsets, so that an input that is costly to read again (a compressed one) is read once for
// all of them. The targets must not share a range. Each gets what copyGameRanges alone would
// have given it: a read that fails, or an input that ends early, fails the targets whose ranges
// need those bytes and leaves the others whole.
void copyGameRangesToEach(ByteSource& input, std::span<CopyTarget> targets,
                          std::size_t chunkSize = kChunkSize);

// copyGameRangesToEach with the ranges read ahead on up to `threads` threads, each taking
// the ranges of other frames of the input (see PrefetchedRanges): for an input that decodes
// its independent frames on several threads at once. The targets get the same bytes and
// results.
void copyGameRangesToEachInParallel(ByteSource& input, std::span<CopyTarget> targets,
                                    unsigned threads);

}  // namespace quorvane
