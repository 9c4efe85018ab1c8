// Plays a game's main line as it is read: refusals for moves that cannot be played, and codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "checker/GameVerdict.h"
#include "chess/OpeningTable.h"
#include "input/ByteSource.h"
#include "pgn/PgnGame.h"

namespace quorvane {

// The reasons of refusals that are not the reader's, and the Variant tag values whose games
// are played.
inline constexpr std::string_view kUnusableFen = "unusable FEN";
inline constexpr std::string_view kSetUpWithoutFen = " (SetUp \"1\" with no FEN tag)";
// Why a game refused for its ECO tag gets no code from its moves, besides a FEN or a move
// that cannot be read.
inline constexpr std::string_view kMovesNotPlayed = "moves not played";
inline constexpr std::string_view kNoMove = "it has no move";
inline constexpr std::string_view kNoOpening =
    "no position of its main line is in the opening table";
// "From Position" is how lichess names a standard game set up from a FEN.
inline constexpr std::string_view kStandardVariants[] = {"Standard", "standard", "chess",
                                                         "From Position"};

// Reads the game's text with the reader (PgnGame) and plays its main line as it is read, move
// by move (variations, comments and annotations passed over as the reader passes them), from
// the initial position, or from its FEN tag unless SetUp is "0".
//
// A game the reader accepted (looked at with options.moves): refused at its first move that
// is unreadable, illegal or ambiguous, or for a FEN that cannot be read; skipped when it is
// of another variant. A game refused for its ECO tag (looked at with options.eco): classified
// when it starts from the initial position and a position of its main line is in the table;
// with options.moves too, refused as above when its moves cannot be played.
// Empty when nothing changes. `movesPlayed` grows by the moves played.
std::optional<GameVerdict> playGame(const GameText& game, const CheckOptions& options,
                                    const chess::OpeningTable& table, std::uint64_t& movesPlayed);
// The same with a reader of the caller's, kept from game to game.
std::optional<GameVerdict> playGame(const GameText& game, const CheckOptions& options,
                                    const chess::OpeningTable& table, std::uint64_t& movesPlayed,
                                    PgnGame& reader);
// The same for a game whose text was not kept (see GameText::held): read again from `input`,
// at its start, a chunk at a time.
std::optional<GameVerdict> playGameAt(ByteSource& input, const GameText& game,
                                      const CheckOptions& options, const chess::OpeningTable& table,
                                      std::uint64_t& movesPlayed);

// The games of a range of an input that the reader accepts whole, read one after the other
// from `offset`, a line start between games, for a check that plays moves in parallel. Each
// game is taken as accepted by the reader and judged as by playGame; the verdicts' numbers
// count from 1 in the range, the lines of their diagnostics from 1 at its first byte.
struct RangePlay {
    std::vector<GameVerdict> verdicts;
    std::uint64_t games = 0;
    std::uint64_t lineFeeds = 0;
    std::uint64_t movesPlayed = 0;
    // False when the range does not end between games: inside one, or in a brace comment. The
    // next range then does not begin where a game may, and the findings do not count.
    bool clean = true;
};

RangePlay playRange(std::string_view bytes, std::uint64_t offset, const CheckOptions& options,
                    const chess::OpeningTable& table);

}  // namespace quorvane
