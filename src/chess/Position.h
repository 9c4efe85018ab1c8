// A chess position: pieces, side to move, castling, en passant, counters; moves and its key.
#pragma once

#include <array>
#include <cstdint>

#include "chess/Attacks.h"
#include "chess/ChessTypes.h"
#include "chess/Move.h"

namespace quorvane::chess {

class Position {
  public:
    // An empty board, White to move, no castling rights (what a FEN reader fills in).
    Position();
    static Position initial();

    Piece pieceAt(Square square) const { return board_[square]; }
    Color sideToMove() const { return sideToMove_; }
    int castlingRights() const { return castlingRights_; }
    // Kept only while the side to move has a legal en-passant capture, so that two positions
    // that offer the same moves compare (and key) alike.
    Square enPassantSquare() const { return enPassantSquare_; }
    int halfmoveClock() const { return halfmoveClock_; }
    int fullmoveNumber() const { return fullmoveNumber_; }

    Bitboard occupied() const { return byColor_[0] | byColor_[1]; }
    Bitboard pieces(Color color) const { return byColor_[index(color)]; }
    Bitboard pieces(Color color, PieceType type) const {
        return byColor_[index(color)] & byType_[index(type)];
    }
    Bitboard pieces(PieceType type) const { return byType_[index(type)]; }
    Square kingSquare(Color color) const;

    // The pieces of `by` that attack `square` when the board's occupancy is `occupied`.
    Bitboard attackersTo(Square square, Color by, Bitboard occupied) const;
    bool isAttacked(Square square, Color by) const {
        return attackersTo(square, by, occupied()) != 0;
    }
    bool inCheck() const { return isAttacked(kingSquare(sideToMove_), opposite(sideToMove_)); }
    // Whether the pawn on `from` may take en passant without leaving its king attacked.
    bool enPassantIsLegal(Square from) const;

    // Plays a move that is legal in this position (as the move generator gives it).
    void play(Move move);

    // Pieces, side to move, castling rights, and the en-passant file while a capture there
    // is legal.
    std::uint64_t key() const;

    // Setting up a position (the FEN reader); setEnPassantSquare keeps the square only when
    // a legal capture exists, so it is called after the pieces and the side are in place.
    void put(Square square, Piece piece);
    void setSideToMove(Color color) { sideToMove_ = color; }
    void setCastlingRights(int rights) { castlingRights_ = rights; }
    void setEnPassantSquare(Square square);
    void setClocks(int halfmoveClock, int fullmoveNumber);

    bool operator==(const Position&) const = default;

  private:
    void remove(Square square);
    void movePiece(Square from, Square to);
    void playCastle(Move move);

    std::array<Piece, kSquareCount> board_;
    std::array<Bitboard, 2> byColor_{};
    std::array<Bitboard, kPieceTypeCount> byType_{};
    Color sideToMove_ = Color::White;
    int castlingRights_ = 0;
    Square enPassantSquare_ = kNoSquare;
    int halfmoveClock_ = 0;
    int fullmoveNumber_ = 1;
};

}  // namespace quorvane::chess
