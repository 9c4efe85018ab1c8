// The board's state changes: setting up, playing a move, attacks on a square, and the key.
#include "chess/Position.h"

#include "chess/ZobristKeys.h"

namespace quorvane::chess {

namespace {

// The castling rights that survive a move from or to each square: moving the king or a rook,
// or capturing a rook on its home square, ends the rights that depend on it.
constexpr std::array<int, kSquareCount> castlingKept() {
    // Each entry is a mask to AND with the current rights, so squares outside the two home ranks'
    // king and rook squares keep every bit, and e1 clears both of White's.
    std::array<int, kSquareCount> kept{};
    for (int& rights : kept)
        rights = kAllCastling;
    kept[squares::a1] &= ~kWhiteQueenside;
    kept[squares::h1] &= ~kWhiteKingside;
    kept[squares::e1] &= ~(kWhiteKingside | kWhiteQueenside);
    kept[squares::a8] &= ~kBlackQueenside;
    kept[squares::h8] &= ~kBlackKingside;
    kept[squares::e8] &= ~(kBlackKingside | kBlackQueenside);
    return kept;
}

constexpr std::array<int, kSquareCount> kCastlingKept = castlingKept();

constexpr std::array<PieceType, 8> kBackRank = {
    PieceType::Rook, PieceType::Knight, PieceType::Bishop, PieceType::Queen,
    PieceType::King, PieceType::Bishop, PieceType::Knight, PieceType::Rook};

// The square of the pawn that an en-passant capture onto `target` removes.
constexpr Square passedPawnSquare(Square target, Color mover) {
    // Adding 8 goes up one rank: White taking onto e6 (44) removes the pawn on e5 (36).
    return mover == Color::White ? target - 8 : target + 8;
}

}  // namespace

Position::Position() {
    // board_ has no default initializer, and the defaulted operator== reads every square.
    board_.fill(Piece::NoPiece);
}

Position Position::initial() {
    Position position;
    for (int file = 0; file < 8; ++file) {
        position.put(makeSquare(file, 0), makePiece(Color::White, kBackRank[file]));
        position.put(makeSquare(file, 1), makePiece(Color::White, PieceType::Pawn));
        position.put(makeSquare(file, 6), makePiece(Color::Black, PieceType::Pawn));
        position.put(makeSquare(file, 7), makePiece(Color::Black, kBackRank[file]));
    }
    position.castlingRights_ = kAllCastling;
    return position;
}

Square Position::kingSquare(Color color) const {
    return lowestSquare(pieces(color, PieceType::King));
}

// Looks outward from the square: a pawn of `by` attacks it exactly when a pawn of the other color
// standing there would attack that pawn. Slider rays are first taken without blockers, then
// filtered by `occupied`. The pieces themselves come from the current board, so a caller passing a
// hypothetical occupancy must mask out any piece it regards as captured.
Bitboard Position::attackersTo(Square square, Color by, Bitboard occupied) const {
    const Bitboard own = pieces(by);
    const Bitboard queens = byType_[index(PieceType::Queen)];
    const Bitboard diagonal = (byType_[index(PieceType::Bishop)] | queens) & own;
    const Bitboard straight = (byType_[index(PieceType::Rook)] | queens) & own;
    const Bitboard sliders = (bishopRays(square) & diagonal) | (rookRays(square) & straight);
    return (pawnAttacks(opposite(by), square) & pieces(by, PieceType::Pawn)) |
           (knightAttacks(square) & pieces(by, PieceType::Knight)) |
           (kingAttacks(square) & pieces(by, PieceType::King)) |
           slidersReaching(square, sliders, occupied);
}

// Both pawns leave their squares at once, so a rook or queen on the fifth rank can be
// uncovered; the whole board is checked again rather than the pins alone.
bool Position::enPassantIsLegal(Square from) const {
    const Color us = sideToMove_;
    const Square captured = passedPawnSquare(enPassantSquare_, us);
    // XOR clears the two pawns' bits because both squares are occupied. For e5 takes d6, e5 and d5
    // empty and d6 fills.
    const Bitboard occupiedAfter = (occupied() ^ bit(from) ^ bit(captured)) | bit(enPassantSquare_);
    // The captured pawn is still in the piece sets; without the mask, a pawn giving check by its
    // double push could not be taken en passant.
    const Bitboard attackers =
        attackersTo(kingSquare(us), opposite(us), occupiedAfter) & ~bit(captured);
    return attackers == 0;
}

// The square is stored before the search because enPassantIsLegal reads it from the member, and is
// dropped again if no capturer passes. The side to move must already be the capturing side.
void Position::setEnPassantSquare(Square square) {
    enPassantSquare_ = square;
    if (square == kNoSquare) return;
    const Color us = sideToMove_;
    Bitboard capturers = pawnAttacks(opposite(us), square) & pieces(us, PieceType::Pawn);
    while (capturers != 0) {
        if (enPassantIsLegal(popLowest(capturers))) return;
    }
    enPassantSquare_ = kNoSquare;
}

void Position::setClocks(int halfmoveClock, int fullmoveNumber) {
    halfmoveClock_ = halfmoveClock;
    fullmoveNumber_ = fullmoveNumber;
}

// The square must be empty: an earlier piece's color and type bits would stay set.
void Position::put(Square square, Piece piece) {
    board_[square] = piece;
    byColor_[index(colorOf(piece))] |= bit(square);
    byType_[index(typeOf(piece))] |= bit(square);
}

// Needs a piece on the square, since its color and type choose the bitboards to clear.
void Position::remove(Square square) {
    const Piece piece = board_[square];
    board_[square] = Piece::NoPiece;
    byColor_[index(colorOf(piece))] &= ~bit(square);
    byType_[index(typeOf(piece))] &= ~bit(square);
}

// Onto an empty square: both squares' bits flip at once.
void Position::movePiece(Square from, Square to) {
    const Piece piece = board_[from];
    const Bitboard both = bit(from) | bit(to);
    board_[from] = Piece::NoPiece;
    board_[to] = piece;
    byColor_[index(colorOf(piece))] ^= both;
    byType_[index(typeOf(piece))] ^= both;
}

void Position::playCastle(Move move) {
    // From e1 (4), kingside goes to 6 and the rook from 7 to 5; queenside goes to 2 and the rook
    // from 0 to 3.
    const bool kingside = move.to > move.from;
    const Square rookFrom = kingside ? move.to + 1 : move.to - 2;
    const Square rookTo = kingside ? move.to - 1 : move.to + 1;
    movePiece(move.from, move.to);
    movePiece(rookFrom, rookTo);
}

void Position::play(Move move) {
    const Color us = sideToMove_;
    // Read before the board changes, while the target still holds the captured piece. En passant
    // lands on an empty square, so its kind is tested too.
    const bool capture = board_[move.to] != Piece::NoPiece || move.kind == MoveKind::EnPassant;
    const bool pawnMove = typeOf(board_[move.from]) == PieceType::Pawn;
    halfmoveClock_ = capture || pawnMove ? 0 : halfmoveClock_ + 1;
    // The right lasts one ply, so the member is cleared for every move; the copy still locates the
    // pawn to remove.
    const Square passedSquare = enPassantSquare_;
    enPassantSquare_ = kNoSquare;

    switch (move.kind) {
        case MoveKind::Castle:
            playCastle(move);
            break;
        case MoveKind::EnPassant:
            remove(passedPawnSquare(passedSquare, us));
            movePiece(move.from, move.to);
            break;
        case MoveKind::Promotion:
            if (board_[move.to] != Piece::NoPiece) remove(move.to);
            // The piece type changes, so movePiece, which flips one type's bits, cannot serve
            // here.
            remove(move.from);
            put(move.to, makePiece(us, move.promotion));
            break;
        case MoveKind::Normal:
        case MoveKind::DoublePush:
            if (board_[move.to] != Piece::NoPiece) remove(move.to);
            movePiece(move.from, move.to);
            break;
    }

    // Both ends count: a rook going from a1 to a8 ends both sides' queenside rights.
    castlingRights_ &= kCastlingKept[move.from] & kCastlingKept[move.to];
    if (us == Color::Black) ++fullmoveNumber_;
    sideToMove_ = opposite(us);
    // Must follow the change of side, as capturers are sought among the side to move. For e2 to
    // e4, (12 + 28) / 2 gives 20, e3.
    if (move.kind == MoveKind::DoublePush) setEnPassantSquare((move.from + move.to) / 2);
}

// Computed afresh from the board on each call. The clocks are left out, so the same position
// reached after different move counts finds the same opening, although operator== tells the two
// apart.
std::uint64_t Position::key() const {
    std::uint64_t key = 0;
    Bitboard occupiedSquares = occupied();
    while (occupiedSquares != 0) {
        const Square square = popLowest(occupiedSquares);
        key ^= zobrist::pieceOn(board_[square], square);
    }
    if (sideToMove_ == Color::Black) key ^= zobrist::blackToMove();
    key ^= zobrist::castling(castlingRights_);
    if (enPassantSquare_ != kNoSquare) key ^= zobrist::enPassantFile(fileOf(enPassantSquare_));
    return key;
}

}  // namespace quorvane::chess
