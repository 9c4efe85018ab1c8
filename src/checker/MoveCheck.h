// The check with the moves played: --moves and --eco, in one reading after the load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checker/CollectionCheck.h"
#include "checker/GameVerdict.h"
#include "chess/OpeningTable.h"
#include "copy/GameCopy.h"

namespace quorvane {

// What a check with its moves played leaves for the output: the accepted ranges (one run) and
// the edits of the games given a code.
struct MoveCheckResult {
    CheckSummary summary;
    std::vector<RangeEdit> edits;  // in input order
    std::uint64_t movesPlayed = 0;
    unsigned playingThreads = 0;  // 0: the reading thread played them
};

// The sampler's load comes first (with --moves, the ranges of a file it loads whole are played
// meanwhile); when the ranges find nothing but games whose moves were not played, that is the
// check. When they find more, the next reading, from the start of the input (with positional
// reads, which `input` must allow), is checkCollection with those findings. Otherwise one
// reading from the start hands every game that the options want played to workers
// (ParallelPlay) and reports each game to `listener` in input order once its findings are
// back, holding a bounded number of games meanwhile. The listener's readToMarker,
// verdictFor and verdictsKnownThrough are this function's own.
MoveCheckResult checkCollectionWithMoves(ByteSource& input, const std::string& fileName,
                                         const CheckListener& listener, const CheckOptions& options,
                                         EcoGroups& accepted, std::size_t chunkSize = kChunkSize);
// The same with an opening table of the caller's, built at its first use and kept for more
// checks (one per run of the program otherwise).
MoveCheckResult checkCollectionWithMoves(ByteSource& input, const std::string& fileName,
                                         const CheckListener& listener, const CheckOptions& options,
                                         const chess::OpeningTable& table, EcoGroups& accepted,
                                         std::size_t chunkSize = kChunkSize);

// The most threads that play moves.
inline constexpr unsigned kMostPlayingThreads = 8;

// The two ways the findings are had, held to each other by the tests. Game by game: the exact
// reader reads the input and hands each game on. In ranges, for an input of `games` games that
// the reader accepts whole: the bytes cut, about every `rangeBytes`, where a game seems to
// begin, each range read by a worker; empty when a cut proves not to fall between games.
std::vector<GameVerdict> playGameByGame(ByteSource& input, const std::string& fileName,
                                        const CheckOptions& options,
                                        const chess::OpeningTable& table, std::size_t chunkSize,
                                        MoveCheckResult& result);
std::optional<std::vector<GameVerdict>> playInRanges(ByteSource& input, const CheckOptions& options,
                                                     const chess::OpeningTable& table,
                                                     std::uint64_t games, MoveCheckResult& result,
                                                     std::size_t rangeBytes);

}  // namespace quorvane
