// Legal move generation: every move of the side to move that does not leave its king attacked.
#pragma once

#include <cstdint>

#include "chess/MoveList.h"
#include "chess/Position.h"

namespace quorvane::chess {

// Restricts the generation to moves from and to some squares (what reading SAN needs: one
// piece kind, one target square), for speed; the moves given are the same as the full list's.
struct MoveFilter {
    Bitboard from = ~Bitboard{0};
    Bitboard to = ~Bitboard{0};
};

MoveList legalMoves(const Position& position, const MoveFilter& filter = {});

// The number of move sequences of `depth` plies from `position` (the standard check of a move
// generator against published counts).
std::uint64_t perft(const Position& position, int depth);

}  // namespace quorvane::chess
