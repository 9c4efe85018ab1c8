#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pgn/PgnParser.h"
#include "selection/GameList.h"
#include "selection/GameSpan.h"

namespace quorvane {

// The byte ranges of the accepted games of a check, game by game as the reader ends them.
//
// The sampler's span rule, with two exceptions next to a refused game. Where the later of two
// games begins on the line right after the line on which the earlier one's marker and the
// line end follow each other, that line goes with the later game (the span rule gives it to
// the earlier one). Where the later game begins on the very line on which the earlier one's
// marker ends, the accepted one of the two is left out: lines are copied whole, so it cannot
// be written without text of the refused one. So the ranges, copied one after the other,
// hold every line of the accepted games that are kept and none of a refused game.
//
// A game read to its marker ends where the line of the reader's lookahead after the marker
// ends, which the reader may only see a chunk later; games waiting for that answer all end on
// one line, and all but the first begin there too (they cover no line). A game refused by a
// syntax error ends where reading resumes, a line start that is known at once.
class CheckedSpans {
  public:
    explicit CheckedSpans(GameList<GameSpan>& accepted) : accepted_(accepted) {}

    // With the reader on the first byte of the game's first token.
    void beginGame(const PgnParser& parser) { firstLineStart_ = lineStartOf(parser); }

    // The end of a game read to its marker, with the reader on the byte after the marker.
    // Returns the line the game shares with the previous one when one of the two is
    // refused: the accepted one is then left out.
    std::optional<std::int64_t> endAtMarker(PgnParser& parser, bool accepted);

    // The end of a game refused by a syntax error, with the reader where reading resumes: a
    // line start, or the end of the input. Returns a shared line as endAtMarker does.
    std::optional<std::int64_t> endBefore(const PgnParser& parser, std::uint64_t resumeOffset);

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
        // Else, when more of the input follows, the start and number of the marker's line.
        std::optional<std::uint64_t> markerLineStart;
        std::int64_t markerLine = 0;
    };

    static std::uint64_t lineStartOf(const PgnParser& parser) {
        return parser.offset() - static_cast<std::uint64_t>(parser.column() - 1);
    }

    void settle(const PgnParser& parser);
    void settleWith(std::uint64_t end);
    void moveBoundaryBeforeFirstLine(bool accepted);
    std::optional<std::int64_t> sharedLine(bool accepted) const;
    void leaveOut(std::size_t index);

    GameList<GameSpan>& accepted_;
    std::vector<std::size_t> waiting_;  // indexes into accepted_, or kRefused
    std::vector<std::size_t> leftOut_;  // indexes into accepted_, ascending
    std::uint64_t nextBegin_ = 0;
    std::uint64_t firstLineStart_ = 0;
    GameEnd previous_;
};

}  // namespace quorvane
