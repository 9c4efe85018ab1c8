// Reading SAN by matching its parts against the legal moves, and writing SAN for a legal move.
#include "chess/San.h"

#include <array>
#include <optional>

#include "chess/MoveGenerator.h"

namespace quorvane::chess {

namespace {

constexpr std::string_view kPieceLetters = "PNBRQK";
constexpr std::array<std::string_view, 6> kAnnotations = {"!!", "??", "!?", "?!", "!", "?"};

// The parts a SAN text names; a missing file or rank is -1.
struct SanParts {
    PieceType piece = PieceType::Pawn;
    int fromFile = -1;
    int fromRank = -1;
    Square to = kNoSquare;
    bool capture = false;
    PieceType promotion = PieceType::None;
    std::optional<bool> castleKingside;  // set for castling
};

bool isFile(char c) {
    return c >= 'a' && c <= 'h';
}
bool isRank(char c) {
    return c >= '1' && c <= '8';
}

std::string_view withoutSuffixes(std::string_view text) {
    for (const std::string_view annotation : kAnnotations) {
        if (text.ends_with(annotation)) {
            text.remove_suffix(annotation.size());
            break;
        }
    }
    if (text.ends_with('+') || text.ends_with('#')) text.remove_suffix(1);
    return text;
}

std::optional<PieceType> pieceFromLetter(char letter) {
    const std::size_t at = kPieceLetters.find(letter);
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    return static_cast<PieceType>(at);
}

std::optional<PieceType> promotionFromLetter(char letter) {
    const char upper =
        letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    const std::optional<PieceType> piece = pieceFromLetter(upper);
    if (!piece || *piece == PieceType::King) return std::nullopt;
    return piece;
}

std::optional<SanParts> readCastling(std::string_view body) {
    if (body == "O-O" || body == "0-0") return SanParts{.castleKingside = true};
    if (body == "O-O-O" || body == "0-0-0") return SanParts{.castleKingside = false};
    return std::nullopt;
}

// Reads from the end: promotion, target square, capture mark, then the disambiguation.
std::optional<SanParts> readParts(std::string_view body) {
    if (std::optional<SanParts> castle = readCastling(body)) return castle;
    SanParts parts;
    if (!body.empty()) {
        if (const std::optional<PieceType> piece = pieceFromLetter(body.front())) {
            parts.piece = *piece;
            body.remove_prefix(1);
        }
    }
    if (body.size() >= 3 && !isRank(body.back())) {
        const std::optional<PieceType> promotion = promotionFromLetter(body.back());
        if (!promotion || parts.piece != PieceType::Pawn) return std::nullopt;
        parts.promotion = *promotion;
        body.remove_suffix(1);
        if (body.ends_with('=')) body.remove_suffix(1);
    }
    if (body.size() < 2 || !isFile(body[body.size() - 2]) || !isRank(body.back()))
        return std::nullopt;
    parts.to = makeSquare(body[body.size() - 2] - 'a', body.back() - '1');
    body.remove_suffix(2);
    if (body.ends_with('x')) {
        parts.capture = true;
        body.remove_suffix(1);
    }
    if (!body.empty() && isFile(body.front())) {
        parts.fromFile = body.front() - 'a';
        body.remove_prefix(1);
    }
    if (!body.empty() && isRank(body.front())) {
        parts.fromRank = body.front() - '1';
        body.remove_prefix(1);
    }
    if (!body.empty()) return std::nullopt;
    // A pawn names its file only when it captures, so "d5" is never "exd5".
    if (parts.piece == PieceType::Pawn && parts.fromFile < 0) parts.fromFile = fileOf(parts.to);
    return parts;
}

// The shapes nearly every move of a game is written in, read with a few byte tests: a pawn's
// push ("e4") or capture ("exd5"), a piece's move ("Nf3") or capture ("Nxe4"), each with a
// check or mate mark at most. False for any other text, which readParts reads; for these,
// `parts` are those readParts gives. Filled in place: a SanParts built in pieces and then
// copied whole, as an optional one is, is read back before its stores have settled.
bool readCommonParts(std::string_view text, SanParts& parts) {
    if (!text.empty() && (text.back() == '+' || text.back() == '#')) text.remove_suffix(1);
    if (text.size() < 2 || text.size() > 4) return false;
    const char file = text[text.size() - 2];
    const char rank = text.back();
    if (!isFile(file) || !isRank(rank)) return false;
    parts.to = makeSquare(file - 'a', rank - '1');
    parts.fromFile = file - 'a';
    if (text.size() == 2) return true;
    const char first = text.front();
    const std::optional<PieceType> piece = pieceFromLetter(first);
    if (piece) {
        parts.piece = *piece;
        parts.fromFile = -1;
    } else if (!isFile(first)) {
        return false;
    }
    if (text.size() == 3) return piece.has_value();
    if (text[1] != 'x') return false;
    parts.capture = true;
    if (!piece) parts.fromFile = first - 'a';
    return true;
}

bool isCapture(const Position& position, Move move) {
    return move.kind == MoveKind::EnPassant || position.pieceAt(move.to) != Piece::NoPiece;
}

// Whether the move fits the parts, promotion aside.
bool fitsSquares(const Position& position, Move move, const SanParts& parts) {
    if (move.kind == MoveKind::Castle || move.to != parts.to) return false;
    if (typeOf(position.pieceAt(move.from)) != parts.piece) return false;
    if (parts.fromFile >= 0 && fileOf(move.from) != parts.fromFile) return false;
    if (parts.fromRank >= 0 && rankOf(move.from) != parts.fromRank) return false;
    return !parts.capture || isCapture(position, move);
}

SanResult findCastle(const MoveList& moves, bool kingside) {
    for (const Move move : moves) {
        if (move.kind == MoveKind::Castle && (move.to > move.from) == kingside) return {move, {}};
    }
    return {{}, san_error::kIllegal};
}

SanResult findMove(const Position& position, const MoveList& moves, const SanParts& parts) {
    SanResult found{{}, san_error::kIllegal};
    int matches = 0;
    for (const Move move : moves) {
        if (!fitsSquares(position, move, parts)) continue;
        if (move.promotion != parts.promotion) {
            if (parts.promotion == PieceType::None) found.error = san_error::kMissingPromotion;
            continue;
        }
        found.move = move;
        ++matches;
    }
    if (matches == 1) found.error = {};
    if (matches > 1) found.error = san_error::kAmbiguous;
    return found;
}

char squareFile(Square square) {
    return static_cast<char>('a' + fileOf(square));
}
char squareRank(Square square) {
    return static_cast<char>('1' + rankOf(square));
}

std::string disambiguation(const Position& position, const MoveList& moves, Move move) {
    bool clash = false;
    bool sameFile = false;
    bool sameRank = false;
    const Piece piece = position.pieceAt(move.from);
    for (const Move other : moves) {
        if (other.to != move.to || other.from == move.from) continue;
        if (position.pieceAt(other.from) != piece || other.kind == MoveKind::Castle) continue;
        clash = true;
        sameFile = sameFile || fileOf(other.from) == fileOf(move.from);
        sameRank = sameRank || rankOf(other.from) == rankOf(move.from);
    }
    if (!clash) return "";
    if (!sameFile) return {squareFile(move.from)};
    if (!sameRank) return {squareRank(move.from)};
    return {squareFile(move.from), squareRank(move.from)};
}

std::string moveBody(const Position& position, Move move) {
    if (move.kind == MoveKind::Castle) return move.to > move.from ? "O-O" : "O-O-O";
    const PieceType piece = typeOf(position.pieceAt(move.from));
    std::string body;
    if (piece == PieceType::Pawn) {
        if (isCapture(position, move)) body += squareFile(move.from);
    } else {
        body += kPieceLetters[index(piece)];
        const MoveFilter sameKind{position.pieces(position.sideToMove(), piece), bit(move.to)};
        body += disambiguation(position, legalMoves(position, sameKind), move);
    }
    if (isCapture(position, move)) body += 'x';
    body += squareFile(move.to);
    body += squareRank(move.to);
    if (move.kind == MoveKind::Promotion) {
        body += '=';
        body += kPieceLetters[index(move.promotion)];
    }
    return body;
}

// The exact reading: the parts matched against the legal moves they can name.
SanResult resolveExactly(const Position& position, const SanParts& parts) {
    const Color us = position.sideToMove();
    if (parts.castleKingside) {
        const MoveFilter kingMoves{position.pieces(us, PieceType::King)};
        return findCastle(legalMoves(position, kingMoves), *parts.castleKingside);
    }
    const MoveFilter named{position.pieces(us, parts.piece), bit(parts.to)};
    return findMove(position, legalMoves(position, named), parts);
}

// The squares from which a piece of the kind named could move to the target, before the
// hints of the text and legality are looked at. For a pawn: the square behind a push (or two
// behind a double push over an empty square), or the two squares a capture comes from.
Bitboard possibleOrigins(const Position& position, const SanParts& parts) {
    const Color us = position.sideToMove();
    const Bitboard ours = position.pieces(us, parts.piece);
    const Bitboard occupied = position.occupied();
    switch (parts.piece) {
        case PieceType::Knight:
            return knightAttacks(parts.to) & ours;
        case PieceType::Bishop:
            return slidersReaching(parts.to, bishopRays(parts.to) & ours, occupied);
        case PieceType::Rook:
            return slidersReaching(parts.to, rookRays(parts.to) & ours, occupied);
        case PieceType::Queen:
            return slidersReaching(parts.to, (bishopRays(parts.to) | rookRays(parts.to)) & ours,
                                   occupied);
        case PieceType::King:
            return kingAttacks(parts.to) & ours;
        default:
            break;
    }
    if (position.pieceAt(parts.to) != Piece::NoPiece)
        return pawnAttacks(opposite(us), parts.to) & ours;
    const int behind = us == Color::White ? -8 : 8;
    const Square single = parts.to + behind;
    if (single < 0 || single >= kSquareCount) return 0;
    if ((ours & bit(single)) != 0) return bit(single);
    const int doubleRank = us == Color::White ? 3 : 4;
    const Square twice = single + behind;
    if (rankOf(parts.to) != doubleRank || (occupied & bit(single)) != 0) return 0;
    return ours & bit(twice);
}

// Whether moving the piece on `from` to `to` (no castle, no en passant) leaves its king safe.
bool leavesKingSafe(const Position& position, Square from, Square to) {
    const Color us = position.sideToMove();
    const Color them = opposite(us);
    const Bitboard occupiedAfter = (position.occupied() ^ bit(from)) | bit(to);
    const Square king =
        typeOf(position.pieceAt(from)) == PieceType::King ? to : position.kingSquare(us);
    // A piece taken on `to` attacks nothing any more.
    return (position.attackersTo(king, them, occupiedAfter) & ~bit(to)) == 0;
}

// The common case read without generating moves: one piece of the kind named can reach the
// target, legally, as the text says. Anything else (castling, en passant, promotions that the
// text and the board disagree on, no or several legal candidates) is left to the exact reading,
// which says why; so the two readings give the same move wherever this one gives one.
std::optional<Move> resolveQuickly(const Position& position, const SanParts& parts) {
    if (parts.castleKingside) return std::nullopt;
    const Color us = position.sideToMove();
    const Piece target = position.pieceAt(parts.to);
    if (target != Piece::NoPiece && colorOf(target) == us) return std::nullopt;
    if (parts.capture && target == Piece::NoPiece) return std::nullopt;
    const bool promotes =
        parts.piece == PieceType::Pawn && (rankOf(parts.to) == 0 || rankOf(parts.to) == 7);
    if (promotes != (parts.promotion != PieceType::None)) return std::nullopt;
    Bitboard origins = possibleOrigins(position, parts);
    if (parts.fromFile >= 0) origins &= fileSquares(parts.fromFile);
    if (parts.fromRank >= 0) origins &= rankSquares(parts.fromRank);
    Square from = kNoSquare;
    while (origins != 0) {
        const Square origin = popLowest(origins);
        if (!leavesKingSafe(position, origin, parts.to)) continue;
        if (from != kNoSquare) return std::nullopt;
        from = origin;
    }
    if (from == kNoSquare) return std::nullopt;
    MoveKind kind = MoveKind::Normal;
    if (promotes)
        kind = MoveKind::Promotion;
    else if (parts.piece == PieceType::Pawn && (from - parts.to == 16 || parts.to - from == 16))
        kind = MoveKind::DoublePush;
    return Move{static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(parts.to), kind,
                parts.promotion};
}

}  // namespace

SanResult parseSan(const Position& position, std::string_view text) {
    SanParts parts;
    if (!readCommonParts(text, parts)) {
        const std::optional<SanParts> read = readParts(withoutSuffixes(text));
        if (!read) return {{}, san_error::kUnreadable};
        parts = *read;
    }
    if (const std::optional<Move> move = resolveQuickly(position, parts)) return {*move, {}};
    return resolveExactly(position, parts);
}

SanResult parseSanExactly(const Position& position, std::string_view text) {
    const std::optional<SanParts> parts = readParts(withoutSuffixes(text));
    if (!parts) return {{}, san_error::kUnreadable};
    return resolveExactly(position, *parts);
}

std::string toSan(const Position& position, Move move) {
    std::string san = moveBody(position, move);
    Position after = position;
    after.play(move);
    if (after.inCheck()) san += legalMoves(after).empty() ? '#' : '+';
    return san;
}

}  // namespace quorvane::chess
