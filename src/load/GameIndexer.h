// The one choice of how an input is loaded: exact, fast, or in parallel parts.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <string>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "load/LoadEnd.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane {

// What the count of games joined holds when no join counts them.
inline constexpr std::uint64_t kGamesNotCounted = UINT64_MAX;

// Reads the whole input and appends every accepted game, in file order, to the group of its
// ECO letter as the byte range of its lines. Stops at the first diagnostic, which goes to
// `diagnostics`; the games before it stay indexed. The end says whether the input was read
// to its end without a diagnostic, and otherwise where the diagnostic stands.
//
// The fast path with the exact reader behind it, on several threads for a regular file of
// kParallelLoadMinimumSize bytes or more: the result is always that of indexGamesExactly.
// `chunkSize` is the most read at once. Where the load is joined from parts as an input
// arrives, `joinedGames` (when given) counts the games joined so far, for a watcher; where
// the input is read by one reader instead (no thread, too little memory), it is set to
// kGamesNotCounted.
LoadEnd indexGames(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                   EcoGroups& groups, std::size_t chunkSize = kChunkSize,
                   std::atomic<std::uint64_t>* joinedGames = nullptr);

// The load of indexGames on `threads` threads, for an input of `size` bytes that reads at
// any offset in parallel, cut near the marks (chooseCuts). On an input whose layout is a
// guess (FramedInput::sizeIsGuessed) it holds back what it would print until no read has
// proved the guess wrong, and otherwise starts again, on groups emptied, once the input has
// settled its size.
LoadEnd indexGamesInParts(ByteSource& input, std::uint64_t size, const std::string& fileName,
                          std::ostream& diagnostics, EcoGroups& groups, unsigned threads,
                          const FastPathOptions& options = {});

// Whether indexGames reads this input on several threads, each taking its own part with
// positional reads while the calling thread waits.
bool loadsInParallel(ByteSource& input);

// The same with the exact reader (PgnGame over PgnParser) alone, byte by byte: the
// definition of what a file means, against which the fast paths are tested.
bool indexGamesExactly(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                       EcoGroups& groups, std::size_t chunkSize = kChunkSize);

// The fast path on this thread, with the given classifier and window.
LoadEnd indexGamesFast(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                       EcoGroups& groups, const FastPathOptions& options = {});

}  // namespace quorvane
