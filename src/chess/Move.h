// A move as the board plays it: from and to squares, its kind, and the promotion piece.
#pragma once

#include <cstdint>

#include "chess/ChessTypes.h"

namespace quorvane::chess {

enum class MoveKind : std::uint8_t { Normal, DoublePush, EnPassant, Castle, Promotion };

// Castling is written as the king's move (e1g1, e1c1, e8g8, e8c8).
struct Move {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    MoveKind kind = MoveKind::Normal;
    PieceType promotion = PieceType::None;

    bool operator==(const Move&) const = default;
};

}  // namespace quorvane::chess
