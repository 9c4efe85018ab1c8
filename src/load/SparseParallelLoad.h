// The counting first pass of a regular file on several threads, in parts joined in order.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "input/ByteSource.h"
#include "load/SparseGameIndex.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane {

// The parts a counting load cuts a file into: small enough that the parts scanned ahead of
// the join hold little, large enough that a part's start costs nothing.
inline constexpr std::uint64_t kSparsePartSize = std::uint64_t{32} << 20;
// A part's own index keeps this many points a group: the join keeps as many as a whole load.
inline constexpr std::size_t kSparsePartPoints = 1024;

// What indexGamesSparsely gives, for an input of `size` bytes that reads at any offset in
// parallel and whose size is no guess: parts that start at a game start near each multiple of
// `partSize` are scanned on up to `threads` threads, each into an index of its own, and
// joined in file order as the parallel full load joins its parts: a part holds as scanned
// when its first game ended where the run before it stopped, and is scanned again from there
// otherwise; only the first diagnostic in file order is printed, with its true line. Nothing
// when memory runs short, before anything is printed: the caller then reads on one thread.
std::optional<bool> indexGamesSparselyInParts(ByteSource& input, std::uint64_t size,
                                              const std::string& fileName,
                                              std::ostream& diagnostics, SparseGameIndex& index,
                                              unsigned threads, const FastPathOptions& options,
                                              std::uint64_t partSize = kSparsePartSize);

}  // namespace quorvane
