// Plays a game's main line from its text: refusals for moves that cannot be played, and codes.
#pragma once

#include <optional>

#include "checker/GameVerdict.h"
#include "chess/OpeningTable.h"

namespace quorvane {

// The reasons of refusals that are not the reader's, and the Variant tag values whose games
// are played.
inline constexpr std::string_view kUnusableFen = "unusable FEN";
inline constexpr std::string_view kSetUpWithoutFen = " (SetUp \"1\" with no FEN tag)";
inline constexpr std::string_view kStandardVariants[] = {"Standard", "standard", "chess"};

// Reads the game's text with the reader's tokenizer and plays its main line (variations,
// comments and annotations passed over as the reader passes them) from the initial position,
// or from its FEN tag unless SetUp is "0".
//
// A game the reader accepted (looked at with options.moves): refused at its first move that
// is unreadable, illegal or ambiguous, or for a FEN that cannot be read; skipped when it is
// of another variant. A game refused for its ECO tag (looked at with options.eco): classified
// when it starts from the initial position and a position of its main line is in the table;
// with options.moves too, refused as above when its moves cannot be played.
// Empty when nothing changes.
std::optional<GameVerdict> playGame(const GameText& game, const CheckOptions& options,
                                    const chess::OpeningTable& table);

}  // namespace quorvane
