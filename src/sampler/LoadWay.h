// LoadWay: whether a pool keeps every game's range or counts and restart points.
#pragma once

#include <cstdint>
#include <optional>

#include "input/ByteSource.h"

namespace quorvane {

// How a pool keeps its games: every game's range (Full), or counts and restart points with
// the shuffle followed (FollowedPool), in memory that does not grow with the games. The
// program lets the input's size choose (loadsSparsely); tests and benchmarks fix the way.
enum class LoadWay { BySize, Full, Sparse };

// What the full load keeps a game at most: its range in the pool, and while a parallel load
// joins its parts, the part's 8 bytes.
inline constexpr std::uint64_t kFullLoadBytesPerGame = 24;
// Games are taken to be no shorter than this, so that the estimate of their number errs
// toward the sparse load: the games of the benchmark's real collection take 1,400 bytes.
inline constexpr std::uint64_t kEstimatedBytesPerGame = 512;
// A compressed input's text is taken to be this many times its size (zstd and xz on PGN
// give 7 to 10).
inline constexpr std::uint64_t kEstimatedTextPerCompressedByte = 10;
// The share of the usable memory above which the full load's ranges send a run sparse.
inline constexpr std::uint64_t kFullLoadShareOfMemory = 4;
// What the sparse load holds for each game chosen while it finds them: the place followed
// back through the shuffle (about 48 bytes), its rank twice and its range twice.
inline constexpr std::uint64_t kSparseBytesPerChosenGame = 96;

// The bytes of text the input holds, as far as its size tells before it is read: `inputSize`
// (the stored size) or the opened file's, times kEstimatedTextPerCompressedByte when
// `compressed`; nothing for an input of unknown size (a pipe).
std::optional<std::uint64_t> textSizeEstimate(const ByteSource& input, bool compressed,
                                              std::optional<std::uint64_t> inputSize);

// Whether the full load's ranges for `textBytes` of games would take more than a quarter of
// `usableMemory`, and the sparse load's for `chosenGames` less than they would. False where
// the size or the memory is unknown.
bool loadsSparsely(std::optional<std::uint64_t> textBytes,
                   std::optional<std::uint64_t> usableMemory, std::uint64_t chosenGames = 0);

}  // namespace quorvane
