// CheckedSpans: the accepted ranges of a check, less the games that share lines with refused ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/GameList.h"
#include "core/GameSpan.h"
#include "pgn/PgnParser.h"

namespace quorvane {

// An accepted game that shares lines with a refused one, directly or through other games on
// those lines, and is therefore left out of the accepted ranges.
struct LeftOutGame {
    std::uint64_t number = 0;         // the accepted game
    std::uint64_t refusedNumber = 0;  // the first refused game among those it shares lines with
    friend bool operator==(const LeftOutGame&, const LeftOutGame&) = default;
};

// The byte ranges of the accepted games of a check, game by game as the reader ends them.
//
// Lines are copied whole, so the ranges follow the sampler's span rule except where a game
// that is written meets one that is not (a refused game, or one left out):
// - Games that follow each other on shared lines, each beginning on the line on which the
//   one before it ends its marker (or with a brace comment from that line to the next one
//   between them), cannot be told apart line by line. When one of them is refused, every
//   accepted one of them is left out.
// - The span rule gives the line after a marker that the line end follows directly to the
//   game of that marker. When the next game begins on that line, or a brace comment runs from
//   it to the next line, and only one of the two is written, the line goes with the later
//   game.
// So the ranges, copied one after the other, hold every line of the accepted games that are
// kept and none of the others.
//
// A game read to its marker ends where the line of the reader's lookahead after the marker
// ends, which the reader may only see a chunk later; games waiting for that answer all end on
// one line, and all but the first begin there too (they cover no line). A game refused by a
// syntax error ends where reading resumes, a line start that is known at once.
class CheckedSpans {
  public:
    // The first two line starts after the previous game's marker, and whether a brace
    // comment of the gap before the next game runs across them.
    struct Gap {
        int lineStarts = 0;
        bool firstInComment = false;
        bool secondInComment = false;
    };

    using LeftOutSink = std::function<void(const LeftOutGame&)>;

    // How the previous game ended.
    struct GameEnd {
        bool atMarker = false;
        // The line feed right after the marker, if there is one.
        std::optional<std::uint64_t> lineFeedAfterMarker;
        // Else, when more of the input follows, the start of the marker's line.
        std::optional<std::uint64_t> markerLineStart;
    };

    // What the reader shows at each step, taken as it reads, so that whether a game is
    // written can be settled later, once its moves have been played. Each line end is the
    // reader's answer so far to the last request for one.
    struct GapSeen {
        Gap gap;
        std::optional<std::uint64_t> firstLineStart;  // empty at the end of the input
    };
    struct MarkerSeen {
        std::optional<std::uint64_t> lineEndBefore;
        GameEnd end;
        std::optional<std::uint64_t> lineEndAfter;  // once the marker's line end is asked for
    };
    struct ResumeSeen {
        std::optional<std::uint64_t> lineEndBefore;
        std::uint64_t resumeOffset = 0;
    };
    struct InputEndSeen {
        std::optional<std::uint64_t> lineEnd;
        std::uint64_t offset = 0;
    };

    CheckedSpans(GameList<GameSpan>& accepted, LeftOutSink onLeftOut)
        : accepted_(accepted), onLeftOut_(std::move(onLeftOut)) {}

    // Passes over the white space and comments before the next game exactly as the reader
    // would, noting where lines begin inside a brace comment. The reader then stands on the
    // game's first token, or at the end of the input.
    static GapSeen passGapBeforeGame(PgnParser& parser);
    // With the reader on the byte after a game's marker: asks for the line end after it.
    static MarkerSeen seeMarkerEnd(PgnParser& parser);
    // With the reader where reading resumes after a syntax error: a line start, or the end
    // of the input.
    static ResumeSeen seeResume(const PgnParser& parser);
    // With the reader at the end of the input.
    static InputEndSeen seeInputEnd(const PgnParser& parser);

    // The gap before the next game, told before that game's end.
    void gapPassed(const GapSeen& seen);
    // The end of game `number`, read to its marker.
    void endAtMarker(const MarkerSeen& seen, std::uint64_t number, bool accepted);
    // The end of game `number`, refused by a syntax error.
    void endBefore(const ResumeSeen& seen, std::uint64_t number);
    // Settles the last ranges, moves the boundaries next to games that are not written and
    // takes the games left out away.
    void finish(const InputEndSeen& seen);

    std::uint64_t leftOutCount() const { return leftOut_.size(); }

  private:
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);

    // Games on shared lines, or a game on lines of its own.
    struct SharedRun {
        std::vector<std::pair<std::uint64_t, std::size_t>> accepted;  // number, accepted_ index
        std::optional<std::uint64_t> firstRefused;                    // its number
        std::size_t first = kRefused;                                 // accepted_ index
        std::size_t last = kRefused;                                  // accepted_ index
        // The start of the first game's first line, when that line follows directly the
        // line on which the game before the run ends its marker.
        std::optional<std::uint64_t> lineAfterMarkerLine;
        std::size_t before = kRefused;  // that game's accepted_ index, if it is written
    };

    struct Boundary {
        std::size_t index;
        bool isBegin;
        std::uint64_t offset;
    };

    static std::uint64_t lineStartOf(const PgnParser& parser) {
        return parser.offset() - static_cast<std::uint64_t>(parser.column() - 1);
    }

    void settle(const std::optional<std::uint64_t>& lineEnd);
    void settleWith(std::uint64_t end);
    void joinRun(std::uint64_t number, std::size_t index);
    void closeRun();

    GameList<GameSpan>& accepted_;
    LeftOutSink onLeftOut_;
    std::vector<std::size_t> waiting_;  // indexes into accepted_, or kRefused
    std::vector<std::size_t> leftOut_;  // indexes into accepted_, ascending
    // Applied once every range is settled.
    std::vector<Boundary> movedBoundaries_;
    std::uint64_t nextBegin_ = 0;
    std::uint64_t firstLineStart_ = 0;
    GameEnd previous_;
    Gap gap_;
    SharedRun run_;
    std::size_t lastWritten_ = kRefused;  // of the run closed last: its last game, if written
};

}  // namespace quorvane
