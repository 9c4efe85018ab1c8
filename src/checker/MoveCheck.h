// The check with the moves played: --moves and --eco, in two readings of the input.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checker/CollectionCheck.h"
#include "checker/GameVerdict.h"
#include "copy/GameCopy.h"

namespace quorvane {

// What a check with its moves played leaves for the output: the accepted ranges (one run) and
// the edits of the games given a code.
struct MoveCheckResult {
    CheckSummary summary;
    std::vector<RangeEdit> edits;  // in input order
};

// The first reading hands every game that options want played to workers (ParallelPlay) and
// keeps their findings; the second, from the start of the input (with positional reads, which
// `input` must allow), is checkCollection with those findings, reporting to `listener` in
// input order. With no finding at all the second is checkCollectionQuickly: the check as
// without the options. The listener's readToMarker and verdictFor are this function's own.
MoveCheckResult checkCollectionWithMoves(ByteSource& input, const std::string& fileName,
                                         const CheckListener& listener, const CheckOptions& options,
                                         EcoGroups& accepted, std::size_t chunkSize = kChunkSize);

// The most threads that play moves.
inline constexpr unsigned kMostPlayingThreads = 8;

}  // namespace quorvane
