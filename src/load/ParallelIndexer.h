// The parallel load: a file cut at game starts, its parts scanned at once and joined in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/FramedInput.h"
#include "load/ArrivingPartStarts.h"
#include "load/LoadEnd.h"
#include "os/Threads.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane {

// Regular files from this size on are loaded on several threads.
inline constexpr std::uint64_t kParallelLoadMinimumSize = std::uint64_t{64} << 20;

// min(cores, 8), at least 1.
unsigned loadThreadCount();

// Where to cut an input of `size` bytes into `parts` parts: near each 1/parts mark, at the
// `[` of a line that follows an empty line, where a game most likely starts. A mark without
// such a line nearby gets no cut, so there may be fewer cuts than parts - 1. Increasing.
std::vector<std::uint64_t> chooseCuts(ByteSource& input, std::uint64_t size, unsigned parts);

// Loads the input as indexGames does, in parts that start at 0 and at each cut, on up to
// `threads` threads, and gives exactly what one thread would: the same spans in the same
// order and the same diagnostic (only the first in file order is printed) and result.
//
// Each part is scanned as if a game began at its start, and past its end up to the first
// game that ends beyond it. In file order, a part is taken as it was scanned when the run of
// the part before it ends exactly where the part's own first game ended (from there on both
// read the same); otherwise it is scanned again from where that run ended.
//
// `input` is read with readAt from several threads at once; it must have `size` bytes, and
// one that turns out shorter reads as a failing read. Cuts that are not line starts are
// treated as cuts that did not meet a game start.
LoadEnd indexGamesInParallel(ByteSource& input, std::uint64_t size, const std::string& fileName,
                             std::ostream& diagnostics, EcoGroups& groups,
                             std::span<const std::uint64_t> cuts, unsigned threads,
                             const FastPathOptions& options = {});

// How many parts a load of a file of independent frames is cut into, for each thread: parts
// smaller than a thread's share, taken in turn, keep every thread busy to the end. The last
// part a thread takes ends the load up to one part's time after the others: with four a
// thread (four pzstd frames a part) the threads of the 1 GiB benchmark ended up to 90 ms
// apart, with sixteen (a frame a part) within 20 ms.
inline constexpr unsigned kFramePartsPerThread = 16;

// The most a part of a load of frames holds of its text at a time: its bytes are decoded as
// they are read, into it, so a larger window is only more memory for each thread.
inline constexpr std::size_t kFramePartWindow = std::size_t{128} << 10;

// The same load of a file of independent frames (FramedInput::independentStarts of `frames`,
// the frame behaviour of `input`), in parts
// that start at frame starts near even marks, up to kFramePartsPerThread a thread, each
// scanned through a window of at most kFramePartWindow; the game start after each is found
// by the thread that first needs it, which decodes that frame anyway.
LoadEnd indexGamesInFrameParts(ByteSource& input, FramedInput& frames, std::uint64_t size,
                               const std::string& fileName, std::ostream& diagnostics,
                               EcoGroups& groups, unsigned threads,
                               const FastPathOptions& options = {});

// The same load of an input that takes itself in (ArrivingInput::startTakingIn has started):
// parts near each multiple of `partSize` are scanned as their bytes arrive, and joined in
// order as above, so that reading the input and scanning it overlap. `joinedGames`, when
// given, counts the games joined so far.
LoadEnd indexGamesAsTheyArrive(ByteSource& input, const std::string& fileName,
                               std::ostream& diagnostics, EcoGroups& groups, unsigned threads,
                               const FastPathOptions& options = {},
                               std::uint64_t partSize = kArrivingPartSize,
                               std::atomic<std::uint64_t>* joinedGames = nullptr);

}  // namespace quorvane
