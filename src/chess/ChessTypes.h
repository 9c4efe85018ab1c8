// The small value types of the chess layer: colours, piece kinds, pieces, squares and bitboards.
#pragma once

#include <cstdint>

namespace quorvane::chess {

using Bitboard = std::uint64_t;

enum class Color : std::uint8_t { White = 0, Black = 1 };

constexpr Color opposite(Color color) {
    return color == Color::White ? Color::Black : Color::White;
}
constexpr int index(Color color) {
    return static_cast<int>(color);
}

enum class PieceType : std::uint8_t { Pawn = 0, Knight, Bishop, Rook, Queen, King, None };

constexpr int kPieceTypeCount = 6;
constexpr int index(PieceType type) {
    return static_cast<int>(type);
}

// A piece is its colour and kind packed as colour * 6 + kind; NoPiece marks an empty square.
enum class Piece : std::uint8_t { NoPiece = 12 };

constexpr int kPieceCount = 12;
constexpr Piece makePiece(Color color, PieceType type) {
    return static_cast<Piece>(index(color) * kPieceTypeCount + index(type));
}
constexpr Color colorOf(Piece piece) {
    return static_cast<int>(piece) >= kPieceTypeCount ? Color::Black : Color::White;
}
constexpr PieceType typeOf(Piece piece) {
    return piece == Piece::NoPiece
               ? PieceType::None
               : static_cast<PieceType>(static_cast<int>(piece) % kPieceTypeCount);
}
constexpr int index(Piece piece) {
    return static_cast<int>(piece);
}

// Squares are numbered a1 = 0, b1 = 1, ..., h8 = 63.
using Square = int;
constexpr Square kNoSquare = -1;
constexpr int kSquareCount = 64;

constexpr int fileOf(Square square) {
    return square & 7;
}
constexpr int rankOf(Square square) {
    return square >> 3;
}
constexpr Square makeSquare(int file, int rank) {
    return rank * 8 + file;
}
constexpr Bitboard bit(Square square) {
    return Bitboard{1} << square;
}
// Every square of a file (0 for a) or of a rank (0 for the first).
constexpr Bitboard fileSquares(int file) {
    return Bitboard{0x0101010101010101} << file;
}
constexpr Bitboard rankSquares(int rank) {
    return Bitboard{0xFF} << (8 * rank);
}

// The castling rights as bits of one small integer.
constexpr int kWhiteKingside = 1;
constexpr int kWhiteQueenside = 2;
constexpr int kBlackKingside = 4;
constexpr int kBlackQueenside = 8;
constexpr int kAllCastling = 15;

namespace squares {
constexpr Square a1 = 0, b1 = 1, c1 = 2, d1 = 3, e1 = 4, f1 = 5, g1 = 6, h1 = 7;
constexpr Square a8 = 56, b8 = 57, c8 = 58, d8 = 59, e8 = 60, f8 = 61, g8 = 62, h8 = 63;
}  // namespace squares

}  // namespace quorvane::chess
