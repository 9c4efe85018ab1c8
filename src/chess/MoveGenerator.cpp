// Legal moves from check and pin masks, so that only en passant needs a trial on the board.
#include "chess/MoveGenerator.h"

#include <bit>

namespace quorvane::chess {

namespace {

// Generates the legal moves of the side to move. legalMoves gathers checkers, pinned pieces and
// occupancy into one Context, which the add functions read while appending to a shared MoveList.
// King moves test each target square for attackers, while the other pieces are masked by the check
// line and their pin line. En passant is the exception and asks the Position about each capturer.
// perft counts move sequences by playing these moves on copies.
constexpr std::array<PieceType, 4> kPromotionPieces = {PieceType::Queen, PieceType::Rook,
                                                       PieceType::Bishop, PieceType::Knight};

// What one call of the generator knows about the position.
struct Context {
    const Position& position;
    Color us;
    Color them;
    Square king;
    Bitboard occupied;
    Bitboard own;
    Bitboard enemy;
    // Their number steers the generation: none allows castling, one limits the other pieces to
    // capturing or blocking, two leave only king moves.
    Bitboard checkers;
    Bitboard targets;  // squares a non-king move may end on (all but own, or the check line)
    Bitboard pinned;
    MoveFilter filter;
};

Bitboard pinnedPieces(const Position& position, Color us, Square king) {
    const Color them = opposite(us);
    const Bitboard queens = position.pieces(them, PieceType::Queen);
    // Attacks from the king's square on an empty board find each enemy slider aligned with the
    // king, whatever stands between them.
    const Bitboard snipers =
        (rookAttacks(king, 0) & (position.pieces(them, PieceType::Rook) | queens)) |
        (bishopAttacks(king, 0) & (position.pieces(them, PieceType::Bishop) | queens));
    Bitboard pinned = 0;
    Bitboard remaining = snipers;
    while (remaining != 0) {
        const Bitboard blockers = between(king, popLowest(remaining)) & position.occupied();
        // Exactly one blocker, and our own, is a pin: with the king on e1, a rook on e8 and our
        // bishop on e2, only bit 12 remains. No blocker means check, and with two neither is
        // pinned.
        if (std::has_single_bit(blockers) && (blockers & position.pieces(us)) != 0)
            pinned |= blockers;
    }
    return pinned;
}

Bitboard allowedTargets(const Context& context, Square from) {
    if ((context.pinned & bit(from)) == 0) return context.targets;
    // The line includes the pinning piece, so a pinned slider may move along it or capture at its
    // end. A pinned knight gets no move, as no knight jump stays on a line.
    return context.targets & lineThrough(context.king, from);
}

void addMoves(MoveList& moves, Square from, Bitboard targets) {
    while (targets != 0) {
        moves.push({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(popLowest(targets)),
                    MoveKind::Normal, PieceType::None});
    }
}

void addPawnMove(MoveList& moves, Square from, Square to, MoveKind kind) {
    const int rank = rankOf(to);
    // Reaching the last rank replaces `kind` by four promotions, for captures and pushes alike.
    if (rank == 0 || rank == 7) {
        for (const PieceType promotion : kPromotionPieces) {
            moves.push({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to),
                        MoveKind::Promotion, promotion});
        }
        return;
    }
    moves.push(
        {static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to), kind, PieceType::None});
}

void addEnPassant(MoveList& moves, const Context& context) {
    const Square target = context.position.enPassantSquare();
    if (target == kNoSquare || (context.filter.to & bit(target)) == 0) return;
    // A pawn of the other colour on the target would attack exactly the squares our capturers
    // stand on: for e6 (44) with White to move, d5 (35) and f5 (37).
    Bitboard capturers = pawnAttacks(context.them, target) &
                         context.position.pieces(context.us, PieceType::Pawn) & context.filter.from;
    while (capturers != 0) {
        const Square from = popLowest(capturers);
        // The masks cannot decide this capture, because two pawns leave their squares at once.
        // With king a5, pawns b5 and c5 and an enemy rook on h5, neither pawn counts as pinned,
        // yet taking one with the other opens the rank. The capture can also remove a checking
        // pawn although the target is off the check line.
        if (context.position.enPassantIsLegal(from)) {
            moves.push({static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(target),
                        MoveKind::EnPassant, PieceType::None});
        }
    }
}

void addPawnMoves(MoveList& moves, const Context& context) {
    const int forward = context.us == Color::White ? 8 : -8;
    const int startRank = context.us == Color::White ? 1 : 6;
    Bitboard pawns = context.position.pieces(context.us, PieceType::Pawn) & context.filter.from;
    while (pawns != 0) {
        const Square from = popLowest(pawns);
        const Bitboard allowed = allowedTargets(context, from);
        Bitboard captures = pawnAttacks(context.us, from) & context.enemy & allowed;
        while (captures != 0)
            addPawnMove(moves, from, popLowest(captures), MoveKind::Normal);
        const Square single = from + forward;
        // A blocked first square rules out the double push too.
        if ((context.occupied & bit(single)) != 0) continue;
        // No early exit when this push is not allowed: with king a4 and a checking rook on h4,
        // e2-e3 does not help but e2-e4 blocks.
        if ((allowed & bit(single)) != 0) addPawnMove(moves, from, single, MoveKind::Normal);
        const Square twice = single + forward;
        // The rank test must come first: for a white pawn on e7 (52) `twice` is 68, and bit(68)
        // would be an undefined shift.
        if (rankOf(from) == startRank && (context.occupied & bit(twice)) == 0 &&
            (allowed & bit(twice)) != 0) {
            addPawnMove(moves, from, twice, MoveKind::DoublePush);
        }
    }
    addEnPassant(moves, context);
}

void addPieceMoves(MoveList& moves, const Context& context) {
    const Position& position = context.position;
    const Bitboard movers = context.filter.from;
    Bitboard knights = position.pieces(context.us, PieceType::Knight) & movers;
    while (knights != 0) {
        const Square from = popLowest(knights);
        addMoves(moves, from, knightAttacks(from) & allowedTargets(context, from));
    }
    // Queens join both the diagonal and the straight loop; the two sets of targets do not overlap,
    // so no move is listed twice.
    const Bitboard queens = position.pieces(context.us, PieceType::Queen);
    Bitboard diagonal = (position.pieces(context.us, PieceType::Bishop) | queens) & movers;
    while (diagonal != 0) {
        const Square from = popLowest(diagonal);
        addMoves(moves, from,
                 bishopAttacks(from, context.occupied) & allowedTargets(context, from));
    }
    Bitboard straight = (position.pieces(context.us, PieceType::Rook) | queens) & movers;
    while (straight != 0) {
        const Square from = popLowest(straight);
        addMoves(moves, from, rookAttacks(from, context.occupied) & allowedTargets(context, from));
    }
}

void addKingMoves(MoveList& moves, const Context& context) {
    // The king itself must not shield a square behind it from a slider.
    const Bitboard withoutKing = context.occupied ^ bit(context.king);
    if ((context.filter.from & bit(context.king)) == 0) return;
    Bitboard targets = kingAttacks(context.king) & ~context.own & context.filter.to;
    while (targets != 0) {
        const Square to = popLowest(targets);
        // With the king on e4 checked by a rook on e8, e3 would seem free if the king still
        // blocked the file.
        if (context.position.attackersTo(to, context.them, withoutKing) == 0)
            addMoves(moves, context.king, bit(to));
    }
}

// A castle needs its right (so king and rook are home), empty squares between them, and no
// attack on the king's square, the square it crosses or the square it reaches.
void addCastle(MoveList& moves, const Context& context, int right, Square rook, Square kingTo) {
    const Position& position = context.position;
    if ((position.castlingRights() & right) == 0) return;
    if ((context.filter.from & bit(context.king)) == 0 || (context.filter.to & bit(kingTo)) == 0)
        return;
    // All squares up to the rook must be empty, so b1 counts for White's queenside castle,
    // although the loop below does not test it for attacks.
    if ((between(context.king, rook) & context.occupied) != 0) return;
    const Square step = kingTo > context.king ? 1 : -1;
    // Starts beside the king because legalMoves calls addCastles only when there is no check. From
    // e1 (4) to c1 (2) it tests 3 and 2.
    for (Square square = context.king + step; square != kingTo + step; square += step) {
        if (position.isAttacked(square, context.them)) return;
    }
    moves.push({static_cast<std::uint8_t>(context.king), static_cast<std::uint8_t>(kingTo),
                MoveKind::Castle, PieceType::None});
}

void addCastles(MoveList& moves, const Context& context) {
    using namespace squares;
    if (context.us == Color::White) {
        addCastle(moves, context, kWhiteKingside, h1, g1);
        addCastle(moves, context, kWhiteQueenside, a1, c1);
    } else {
        addCastle(moves, context, kBlackKingside, h8, g8);
        addCastle(moves, context, kBlackQueenside, a8, c8);
    }
}

}  // namespace

MoveList legalMoves(const Position& position, const MoveFilter& filter) {
    const Color us = position.sideToMove();
    const Color them = opposite(us);
    const Square king = position.kingSquare(us);
    const Bitboard occupied = position.occupied();
    Context context{position,
                    us,
                    them,
                    king,
                    occupied,
                    position.pieces(us),
                    position.pieces(them),
                    position.attackersTo(king, them, occupied),
                    0,
                    pinnedPieces(position, us, king),
                    filter};
    MoveList moves;
    addKingMoves(moves, context);
    // No single move of another piece can answer two checkers. The return also ensures that
    // lowestSquare below picks the sole checker.
    if (std::popcount(context.checkers) > 1) return moves;
    // For a checking knight, or a checker next to the king, between() is empty, so capturing it is
    // the only answer left to the other pieces.
    context.targets =
        (context.checkers == 0 ? ~context.own
                               : context.checkers | between(king, lowestSquare(context.checkers))) &
        filter.to;
    addPawnMoves(moves, context);
    addPieceMoves(moves, context);
    if (context.checkers == 0) addCastles(moves, context);
    return moves;
}

std::uint64_t perft(const Position& position, int depth) {
    const MoveList moves = legalMoves(position);
    // The last ply is counted by list size without playing the moves; depth 0 counts as one
    // sequence.
    if (depth <= 1) return depth == 1 ? moves.size() : 1;
    std::uint64_t nodes = 0;
    for (const Move move : moves) {
        // Each move is played on a fresh copy, so nothing has to be taken back. From the initial
        // position depth 2 sums 20 replies over 20 moves, giving 400.
        Position next = position;
        next.play(move);
        nodes += perft(next, depth - 1);
    }
    return nodes;
}

}  // namespace quorvane::chess
