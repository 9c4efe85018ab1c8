// Forsyth-Edwards Notation: reading a position from the text of a SetUp/FEN tag, and writing one.
#pragma once

#include <string>
#include <string_view>

#include "chess/Position.h"

namespace quorvane::chess {

// Why a FEN text was refused; the texts are the values of FenResult::error.
namespace fen_error {
inline constexpr std::string_view kFieldCount = "a FEN has four to six fields";
inline constexpr std::string_view kPlacement = "bad piece placement";
inline constexpr std::string_view kSideToMove = "bad side to move";
inline constexpr std::string_view kCastling = "bad castling rights";
inline constexpr std::string_view kEnPassant = "bad en-passant square";
inline constexpr std::string_view kCounters = "bad move counters";
inline constexpr std::string_view kKings = "each side needs exactly one king";
inline constexpr std::string_view kPawnRank = "pawn on the first or last rank";
inline constexpr std::string_view kCastlingPieces = "castling right without king and rook at home";
inline constexpr std::string_view kOpponentInCheck = "the side not to move is in check";
}  // namespace fen_error

struct FenResult {
    Position position;
    std::string_view error;  // empty when the text was read

    bool ok() const { return error.empty(); }
};

// Reads the four required fields and the two optional move counters (0 and 1 when absent).
// An en-passant square is checked for the pawn that passed it, then kept only when a legal
// capture exists (see Position::enPassantSquare).
FenResult parseFen(std::string_view text);

// Whether the castling field of `text` gives rights by rook files, as Shredder-FEN and X-FEN
// write those of a Chess960 set-up: at least one file letter (A to H for White, a to h for
// Black), any of K, Q, k and q naming a side's outermost rook on that wing, and every letter
// naming a rook of its side on its back rank, with that side's king on the same rank and each
// wing of a side named at most once. Such rights parseFen refuses as kCastling.
bool castlingNamesRookFiles(std::string_view text);

std::string toFen(const Position& position);

inline constexpr std::string_view kInitialFen =
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

}  // namespace quorvane::chess
