// The loads that must agree (exact reader, fast path, parallel load) and their comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameSpan.h"
#include "pgn/fast/FastGameScanner.h"

namespace quorvane::testing {

// Everything a load leaves that anyone can see: its result, its groups and what it printed.
struct LoadResult {
    bool ok = false;
    EcoGroups groups;
    std::string diagnostics;
};

// The loads of `text` (read as a file named "input.pgn") that must agree: the exact reader
// alone, the fast path on one thread, and the parallel load with the given cuts.
LoadResult loadExactly(std::string_view text);
LoadResult loadFast(std::string_view text, const FastPathOptions& options);
// With `mostPerRead` above 0, no read of the parallel load gives more bytes than that, as a
// file read in short pieces (a network file system, a signal) gives them.
LoadResult loadInParallel(std::string_view text, const std::vector<std::uint64_t>& cuts,
                          unsigned threads, const FastPathOptions& options,
                          std::size_t mostPerRead = 0);

// The load of a file of independent frames that start at `frameStarts` (increasing, inside
// the text), in parts that start at frames.
LoadResult loadInFrameParts(std::string_view text, const std::vector<std::uint64_t>& frameStarts,
                            unsigned threads, const FastPathOptions& options);

// The load of `text` as it arrives through a pipe, written in pieces of `piece` bytes and
// taken in by the spool, in parts near every multiple of `partSize`, on `threads` threads.
LoadResult loadAsItArrives(std::string_view text, unsigned threads, std::uint64_t partSize,
                           const FastPathOptions& options, std::size_t piece);

// Empty when the two agree in every respect, else what differs first, readably.
std::string differenceBetween(const LoadResult& expected, const LoadResult& actual);

// The offsets at which lines start in `text` after the first one, the places a parallel load
// may be cut at.
std::vector<std::uint64_t> lineStarts(std::string_view text);

// `text` with every line feed that has no carriage return before it given one.
std::string withCrLf(std::string_view text);

}  // namespace quorvane::testing
