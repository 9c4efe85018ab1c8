// FastGameScanner: the fast path, with the exact reader behind it for whatever it is not sure of.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <string>

#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "pgn/GameSink.h"
#include "pgn/PgnTokenizer.h"
#include "pgn/fast/BlockClassifier.h"
#include "pgn/fast/ScanWindow.h"

namespace quorvane {

// How the fast path reads: the instruction set of its classifier and the size of its window,
// which is also the most it reads at once. Tests choose both.
struct FastPathOptions {
    SimdLevel simd = bestSimdLevel();
    std::size_t windowSize = kChunkSize;
};

// The smallest window the scan works with: the exact reader's chunk plus the two bytes it may
// stand behind must fit, with room to read.
inline constexpr std::size_t kMinimumWindowSize = 4;
// The exact reader's chunk when it takes over a game: small, since it takes single games.
inline constexpr std::size_t kTakeOverChunkSize = std::size_t{16} << 10;

// Where and why a scan stopped.
struct ScanOutcome {
    enum class End {
        EndOfInput,  // the input was read to its end at game level
        Stopped,     // a game ended past the stop offset
        Diagnostic,  // the exact reader reported an error in the game from `stop`
        Cancelled,
    };
    End end = End::EndOfInput;
    // Where the first accepted game's marker ended, if any game was accepted.
    std::optional<ScanStart> firstGameEnd;
    // Stopped: where the last game's marker ended. Diagnostic: where a reader that starts
    // reports that diagnostic again: the start of the game in error, or the end of the last
    // game when the read right after its marker failed.
    ScanStart stop;
    // Diagnostic: where the diagnostic stands, as the exact reader reported it.
    DiagnosticPlace diagnosed;
    // Games the exact reader read instead of the fast path.
    std::uint64_t takenOver = 0;
};

// Where a scan stops: after the first game whose marker ends past an offset. Where that
// offset is found only later (the next cut of an input that is still arriving), the scan
// goes as far as `atLeast`, which it is known not to lie before, and then asks `find`.
struct ScanStop {
    std::uint64_t atLeast = std::numeric_limits<std::uint64_t>::max();
    std::function<std::uint64_t()> find;  // empty when `atLeast` is the offset itself
};

// The fast path of the loader: reads games with the QuickGameReader and hands every game it
// is not sure of to the exact reader (PgnGame), from that game's first byte, with the exact
// line and column there, so that what is accepted and what is reported are exactly what
// the exact reader alone would give. Accepted games go to the sink in file order.
class FastGameScanner {
  public:
    // The source's first byte stands at `sourceOffset`: `start.offset`, or one byte before
    // it when the scan does not start at a line start (see ScanWindow). The exact reader's
    // diagnostics go to `diagnostics` under `fileName`.
    FastGameScanner(ByteSource& source, std::uint64_t sourceOffset, ScanStart start,
                    const std::string& fileName, std::ostream& diagnostics, GameSink& sink,
                    const FastPathOptions& options = {});

    // Scans until the input ends, a diagnostic, or a game whose marker ends after
    // `stopAfter`; a set `cancel` flag ends it early. The last lines of all accepted games
    // are settled before it returns, reading on past the stop where needed.
    ScanOutcome run(std::uint64_t stopAfter = std::numeric_limits<std::uint64_t>::max(),
                    const std::atomic<bool>* cancel = nullptr) {
        return run(ScanStop{stopAfter, {}}, cancel);
    }
    ScanOutcome run(ScanStop stop, const std::atomic<bool>* cancel);

  private:
    void accept(std::size_t ecoGroup, std::uint64_t markerEnd, ScanOutcome& outcome);
    std::optional<std::uint64_t> takeOver(std::uint64_t start, ScanOutcome& outcome);
    void settleLineEnd();
    void readOnToLineEnd();

    std::string fileName_;
    std::ostream& diagnostics_;
    GameSink& sink_;
    ScanStart start_;
    BlockClassifier classifier_;
    ScanWindow window_;
    std::size_t takeOverChunk_;

    // The games accepted since the last line end wait for the first line feed from here.
    bool lineEndPending_ = false;
    std::uint64_t lineFeedSearchFrom_ = 0;
};

}  // namespace quorvane
