// The counting first pass of a file or an arriving input on several threads, in parts joined in
// order.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "input/ByteSource.h"
#include "load/ArrivingPartStarts.h"
#include "load/LoadEnd.h"
#include "load/SparseGameIndex.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane {

// The parts a counting load cuts a file into: small enough that the parts scanned ahead of
// the join hold little, large enough that a part's start costs nothing.
inline constexpr std::uint64_t kSparsePartSize = std::uint64_t{32} << 20;
// A part's own index keeps this many points a group: the join keeps as many as a whole load.
inline constexpr std::size_t kSparsePartPoints = 1024;
// The most parts a thread scans ahead of the join: the parts waiting for it hold little.
inline constexpr std::size_t kSparsePartsAheadPerThread = 2;

// What indexGamesSparsely gives, for an input of `size` bytes that reads at any offset in
// parallel and whose size is no guess: parts that start at a game start near each multiple of
// `partSize` are scanned on up to `threads` threads, each into an index of its own, no more
// than kSparsePartsAheadPerThread a thread ahead of the join, and joined in file order as the
// parallel full load joins its parts (ParallelLoad). Nothing when memory runs short or no
// thread can be had, before anything is printed: the caller then reads on one thread.
std::optional<LoadEnd> indexGamesSparselyInParts(ByteSource& input, std::uint64_t size,
                                                 const std::string& fileName,
                                                 std::ostream& diagnostics, SparseGameIndex& index,
                                                 unsigned threads, const FastPathOptions& options,
                                                 std::uint64_t partSize = kSparsePartSize);

// The same for an input that takes itself in (ArrivingInput::startTakingIn has started): parts
// near each multiple of `partSize` are scanned as their bytes arrive, so that reading the
// input and counting its games overlap. `joinedGames`, when given, counts the games joined so
// far. Nothing as above; the input can then be read again from its start.
std::optional<LoadEnd> indexGamesSparselyAsTheyArrive(
    ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
    SparseGameIndex& index, unsigned threads, const FastPathOptions& options,
    std::uint64_t partSize = kArrivingPartSize, std::atomic<std::uint64_t>* joinedGames = nullptr);

}  // namespace quorvane
