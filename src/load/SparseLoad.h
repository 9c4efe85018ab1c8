// The load in memory that does not grow with the games: a counting first pass, and the chosen
// games found again by their rank in their group.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "load/LoadEnd.h"
#include "load/SparseGameIndex.h"

namespace quorvane {

// The window a scan for chosen games reads through: each scan from a restart point reads at
// least one, so a small one reads little past the games it wants.
inline constexpr std::size_t kRankedScanWindow = std::size_t{64} << 10;

// Reads the whole input with the fast path as indexGames does, with the same diagnostics and
// result, counting each group's games into `index` instead of keeping their ranges: in
// parallel parts for a large plain file (indexGamesSparselyInParts) and for an input that
// takes itself in (indexGamesSparselyAsTheyArrive), front to back on this thread otherwise.
// `joinedGames` as indexGames's.
LoadEnd indexGamesSparsely(ByteSource& input, const std::string& fileName,
                           std::ostream& diagnostics, SparseGameIndex& index,
                           std::size_t chunkSize = kChunkSize,
                           std::atomic<std::uint64_t>* joinedGames = nullptr);

// Whether indexGamesSparsely reads this input on several threads, each taking its own part
// with positional reads while the calling thread waits.
bool loadsSparselyInParallel(ByteSource& input);

// The games of each group by rank: for group g, `ranks[g]` sorted increasing, each below the
// group's size in `index`; the result holds their ranges in the same order. With `jumps`, each
// run of nearby ranks is scanned from its restart point with positional reads; without, the
// input is scanned once from its start for every group (a source that decodes what it reads
// again). A game the scans do not meet (the input changed since the load) reads as an empty
// range at 0.
std::array<std::vector<GameSpan>, kEcoGroupCount> findRankedGames(
    ByteSource& input, const SparseGameIndex& index,
    const std::array<std::vector<std::uint64_t>, kEcoGroupCount>& ranks, bool jumps);

}  // namespace quorvane
