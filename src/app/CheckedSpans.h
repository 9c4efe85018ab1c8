#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "pgn/PgnParser.h"
#include "selection/GameList.h"
#include "selection/GameSpan.h"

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
// The sampler's span rule, with two exceptions next to a refused game:
// - Where the later of two games begins on the line right after the line on which the
//   earlier one's marker and the line end follow each other, that line goes with the later
//   game (the span rule gives it to the earlier one).
// - Games that follow each other on shared lines, each beginning on the line on which the
//   one before it ends its marker, cannot be told apart line by line: lines are copied
//   whole, and the span rule gives such a line to the first game on it. When one of them is
//   refused, every accepted one of them is left out.
// So the ranges, copied one after the other, hold every line of the accepted games that are
// kept and none of a refused game.
//
// A game read to its marker ends where the line of the reader's lookahead after the marker
// ends, which the reader may only see a chunk later; games waiting for that answer all end on
// one line, and all but the first begin there too (they cover no line). A game refused by a
// syntax error ends where reading resumes, a line start that is known at once.
class CheckedSpans {
  public:
    using LeftOutSink = std::function<void(const LeftOutGame&)>;

    CheckedSpans(GameList<GameSpan>& accepted, LeftOutSink onLeftOut)
        : accepted_(accepted), onLeftOut_(std::move(onLeftOut)) {}

    // With the reader on the first byte of the game's first token.
    void beginGame(const PgnParser& parser) { firstLineStart_ = lineStartOf(parser); }

    // The end of game `number`, read to its marker, with the reader on the byte after it.
    void endAtMarker(PgnParser& parser, std::uint64_t number, bool accepted);

    // The end of game `number`, refused by a syntax error, with the reader where reading
    // resumes: a line start, or the end of the input.
    void endBefore(const PgnParser& parser, std::uint64_t number, std::uint64_t resumeOffset);

    // With the reader at the end of the input: settles the last ranges and takes the games
    // left out away.
    void finish(const PgnParser& parser);

    std::uint64_t leftOutCount() const { return leftOut_.size(); }

  private:
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);

    struct GameEnd {
        bool accepted = false;
        // The line feed right after the marker, if there is one.
        std::optional<std::uint64_t> lineFeedAfterMarker;
        // Else, when more of the input follows, the start of the marker's line.
        std::optional<std::uint64_t> markerLineStart;
    };

    // Games on shared lines: the accepted ones (number and index into accepted_), and the
    // first refused one.
    struct SharedRun {
        std::vector<std::pair<std::uint64_t, std::size_t>> accepted;
        std::optional<std::uint64_t> firstRefused;
    };

    static std::uint64_t lineStartOf(const PgnParser& parser) {
        return parser.offset() - static_cast<std::uint64_t>(parser.column() - 1);
    }

    void settle(const PgnParser& parser);
    void settleWith(std::uint64_t end);
    void moveBoundaryBeforeFirstLine(bool accepted);
    void joinRun(std::uint64_t number, bool accepted);
    void closeRun();

    GameList<GameSpan>& accepted_;
    LeftOutSink onLeftOut_;
    std::vector<std::size_t> waiting_;  // indexes into accepted_, or kRefused
    std::vector<std::size_t> leftOut_;  // indexes into accepted_, ascending
    std::uint64_t nextBegin_ = 0;
    std::uint64_t firstLineStart_ = 0;
    GameEnd previous_;
    SharedRun run_;
};

}  // namespace quorvane
