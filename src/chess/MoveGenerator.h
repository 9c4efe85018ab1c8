// Legal move generation: every move of the side to move that does not leave its king attacked.
#pragma once

#include <cstdint>

#include "chess/MoveList.h"
#include "chess/Position.h"

namespace quorvane::chess {

MoveList legalMoves(const Position& position);

// The number of move sequences of `depth` plies from `position` (the standard check of a move
// generator against published counts).
std::uint64_t perft(const Position& position, int depth);

}  // namespace quorvane::chess
