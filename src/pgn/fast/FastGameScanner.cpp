// Scans games quickly and hands the exact reader what the quick reader cannot vouch for.
#include "pgn/fast/FastGameScanner.h"

#include <algorithm>
#include <cstring>

#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "pgn/fast/QuickGameReader.h"
#include "pgn/fast/WindowReplaySource.h"

namespace quorvane {

FastGameScanner::FastGameScanner(ByteSource& source, std::uint64_t sourceOffset, ScanStart start,
                                 const std::string& fileName, std::ostream& diagnostics,
                                 GameSink& sink, const FastPathOptions& options)
    : fileName_(fileName),
      diagnostics_(diagnostics),
      sink_(sink),
      start_(start),
      classifier_(options.simd),
      window_(source, classifier_, std::max(options.windowSize, kMinimumWindowSize), sourceOffset,
              start),
      takeOverChunk_(std::clamp<std::size_t>(window_.capacity() / 4, 1, kTakeOverChunkSize)) {}

ScanOutcome FastGameScanner::run(ScanStop stop, const std::atomic<bool>* cancel) {
    ScanOutcome outcome;
    QuickGameReader quick(window_);
    std::uint64_t game = start_.offset;
    window_.refill(window_.begin());
    for (;;) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            outcome.end = ScanOutcome::End::Cancelled;
            return outcome;
        }
        const QuickGameReader::Result result = quick.read(game);
        if (result.verdict == QuickGameReader::Verdict::Accepted) {
            accept(result.ecoGroup, result.markerEnd, outcome);
            game = result.markerEnd;
        } else if (result.verdict == QuickGameReader::Verdict::NeedMore &&
                   window_.canReadAfterDropping(game)) {
            window_.refill(game);
            settleLineEnd();
            continue;
        } else {
            // Unsure, or a game too long for the window.
            const std::optional<std::uint64_t> next = takeOver(game, outcome);
            if (!next) return outcome;
            game = *next;
        }
        if (game > stop.atLeast && stop.find) {
            stop.atLeast = stop.find();
            stop.find = {};
        }
        if (game > stop.atLeast) {
            outcome.end = ScanOutcome::End::Stopped;
            outcome.stop = window_.positionOf(game);
            readOnToLineEnd();
            return outcome;
        }
    }
}

void FastGameScanner::accept(std::size_t ecoGroup, std::uint64_t markerEnd, ScanOutcome& outcome) {
    settleLineEnd();
    sink_.gameAccepted(ecoGroup, markerEnd);
    if (!outcome.firstGameEnd) outcome.firstGameEnd = window_.positionOf(markerEnd);
    // A line feed as the lookahead opens the next line: the game's line is the one it opens.
    const bool lookaheadIsLineFeed =
        markerEnd < window_.end() && window_.bytes()[markerEnd - window_.begin()] == '\n';
    lineEndPending_ = true;
    lineFeedSearchFrom_ = markerEnd + (lookaheadIsLineFeed ? 1 : 0);
    settleLineEnd();
}

// The exact reader reads the game from its first byte, with the line and column it would
// have there, through the window; the scan goes on from wherever that reader stops.
std::optional<std::uint64_t> FastGameScanner::takeOver(std::uint64_t start, ScanOutcome& outcome) {
    settleLineEnd();
    const ScanStart at = window_.positionOf(start);
    WindowReplaySource replay(window_, start, takeOverChunk_ + 2, [this] { settleLineEnd(); });
    PgnParser parser(
        replay, fileName_, diagnostics_,
        ReadPosition{at.offset, at.line, static_cast<std::int64_t>(at.offset - at.lineStart)},
        takeOverChunk_);
    PgnGame game;
    ++outcome.takenOver;
    if (game.read(parser)) {
        const std::size_t ecoGroup = game.ecoGroup();
        accept(ecoGroup, parser.offset(), outcome);
        if (parser.ok()) return parser.offset();
        // The read right after the marker failed and was reported: the game stands, the
        // reading ends, and a reader started here would report just the same.
        outcome.end = ScanOutcome::End::Diagnostic;
        outcome.stop = window_.positionOf(parser.offset());
        outcome.diagnosed = DiagnosticPlace{parser.diagnostic().line, parser.diagnostic().column};
        readOnToLineEnd();
        return std::nullopt;
    }
    if (parser.ok()) {
        outcome.end = ScanOutcome::End::EndOfInput;
        readOnToLineEnd();
    } else {
        outcome.end = ScanOutcome::End::Diagnostic;
        outcome.stop = at;
        outcome.diagnosed = DiagnosticPlace{parser.diagnostic().line, parser.diagnostic().column};
        readOnToLineEnd();
    }
    return std::nullopt;
}

void FastGameScanner::settleLineEnd() {
    if (!lineEndPending_ || lineFeedSearchFrom_ >= window_.end()) return;
    const char* from = window_.bytes() + (lineFeedSearchFrom_ - window_.begin());
    const auto* lineFeed = static_cast<const char*>(
        std::memchr(from, '\n', static_cast<std::size_t>(window_.end() - lineFeedSearchFrom_)));
    if (lineFeed == nullptr) {
        lineFeedSearchFrom_ = window_.end();
        return;
    }
    lineEndPending_ = false;
    sink_.linesEnded(window_.begin() + static_cast<std::uint64_t>(lineFeed - window_.bytes()) + 1);
}

// Past the end of what is read the line ends where the input does; a failing read counts as
// that end too, since the games before it are settled whatever follows.
void FastGameScanner::readOnToLineEnd() {
    settleLineEnd();
    while (lineEndPending_) {
        if (window_.atEnd()) {
            lineEndPending_ = false;
            sink_.linesEnded(window_.end() + 1);
            return;
        }
        window_.refill(window_.end());
        settleLineEnd();
    }
}

}  // namespace quorvane
