// Reading and writing FEN, field by field, with every refusal returned as a value.
#include "chess/Fen.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

namespace quorvane::chess {

namespace {

// Turns FEN text into a Position and back. parseFen splits the text into fields, then fills one
// Position step by step, pieces first, because the later checks look up what the earlier steps
// stored. The first check that fails ends the parse with one of the fen_error texts. Both
// directions rely on the letters standing in the order of the Piece values: 'n' at index 7 is
// black (1 * 6) plus knight (1).
constexpr std::string_view kPieceLetters = "PNBRQKpnbrqk";

// A run of spaces and tabs counts as one separator and blanks at either end yield nothing, so no
// field is empty. The views point into `text` and last only as long as its characters do.
std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        fields.push_back(text.substr(start, end - start));
        at = end;
    }
    return fields;
}

// Walks from a8 to h1, with `file` counting the squares already filled on the current rank. On
// failure the pieces put so far stay in `position`, so the caller must discard it.
bool readPlacement(std::string_view field, Position& position) {
    int rank = 7;
    int file = 0;
    for (const char c : field) {
        if (c == '/') {
            // A slash is accepted only after exactly eight squares, and not once the first rank is
            // reached, so a short rank and a ninth rank both fail here.
            if (file != 8 || rank == 0) return false;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            // For "4P3" `file` goes 4, 5, 8.
            file += c - '0';
            if (file > 8) return false;
        } else {
            const std::size_t letter = kPieceLetters.find(c);
            if (letter == std::string_view::npos || file >= 8) return false;
            position.put(makeSquare(file, rank), static_cast<Piece>(letter));
            ++file;
        }
    }
    return rank == 0 && file == 8;
}

bool readCastling(std::string_view field, int& rights) {
    rights = 0;
    if (field == "-") return true;
    constexpr std::string_view kLetters = "KQkq";
    for (const char c : field) {
        const std::size_t letter = kLetters.find(c);
        // The letter's index is its bit number, so "Kq" gives 1 | 8 = 9, matching kWhiteKingside
        // and kBlackQueenside. A repeated letter is refused, but the letters may come in another
        // order.
        if (letter == std::string_view::npos || (rights & (1 << letter)) != 0) return false;
        rights |= 1 << letter;
    }
    return !field.empty();
}

// The move generator takes a castling right as proof that king and rook are at home and does not
// look for the rook, so a right without them must not get through.
bool castlingPiecesHome(const Position& position, int rights) {
    using namespace squares;
    struct Home {
        int right;
        Square king;
        Square rook;
        Color color;
    };
    constexpr Home kHomes[] = {{kWhiteKingside, e1, h1, Color::White},
                               {kWhiteQueenside, e1, a1, Color::White},
                               {kBlackKingside, e8, h8, Color::Black},
                               {kBlackQueenside, e8, a8, Color::Black}};
    for (const Home& home : kHomes) {
        if ((rights & home.right) == 0) continue;
        if (position.pieceAt(home.king) != makePiece(home.color, PieceType::King) ||
            position.pieceAt(home.rook) != makePiece(home.color, PieceType::Rook))
            return false;
    }
    return true;
}

// A side's castling rights named by rook files (Shredder-FEN) or, for its outermost rook on a
// wing, by K or Q (X-FEN): each letter needs that side's king on its back rank and a rook of
// that side on the named file of that rank, and each wing of a side is named at most once.
bool readRookFileCastling(std::string_view field, const Position& position) {
    bool fileNamed = false;
    int namedWings = 0;  // one bit per side and wing
    for (const char c : field) {
        const bool white = c >= 'A' && c <= 'Z';
        const Color color = white ? Color::White : Color::Black;
        const char letter = white ? static_cast<char>(c - 'A' + 'a') : c;
        const int backRank = white ? 0 : 7;
        const Square king = position.kingSquare(color);
        if (rankOf(king) != backRank) return false;
        const auto rookOn = [&](int file) {
            return position.pieceAt(makeSquare(file, backRank)) ==
                   makePiece(color, PieceType::Rook);
        };
        int rookFile = -1;
        if (letter == 'k' || letter == 'q') {
            const int step = letter == 'k' ? 1 : -1;
            for (int file = fileOf(king) + step; file >= 0 && file < 8; file += step) {
                if (rookOn(file)) rookFile = file;
            }
        } else if (letter >= 'a' && letter <= 'h') {
            fileNamed = true;
            if (rookOn(letter - 'a')) rookFile = letter - 'a';
        }
        if (rookFile < 0) return false;
        const int wing = 1 << ((white ? 0 : 2) + (rookFile > fileOf(king) ? 0 : 1));
        if ((namedWings & wing) != 0) return false;
        namedWings |= wing;
    }
    return fileNamed;
}

// The square must lie just behind a pawn of the side that last moved, with the square it
// came from empty.
bool readEnPassant(std::string_view field, const Position& position, Square& square) {
    square = kNoSquare;
    if (field == "-") return true;
    if (field.size() != 2 || field[0] < 'a' || field[0] > 'h' || field[1] < '1' || field[1] > '8')
        return false;
    const Color mover = position.sideToMove();
    // With White to move, "e6" gives passed = 5 * 8 + 4 = 44, a black pawn expected on e5 (36) and
    // its origin e7 (52) empty.
    const int expectedRank = mover == Color::White ? 5 : 2;
    const int file = field[0] - 'a';
    if (field[1] - '1' != expectedRank) return false;
    const int towardsPawn = mover == Color::White ? -1 : 1;
    const Square passed = makeSquare(file, expectedRank);
    const Square pawn = makeSquare(file, expectedRank + towardsPawn);
    const Square origin = makeSquare(file, expectedRank - towardsPawn);
    if (position.pieceAt(pawn) != makePiece(opposite(mover), PieceType::Pawn)) return false;
    if (position.pieceAt(passed) != Piece::NoPiece || position.pieceAt(origin) != Piece::NoPiece)
        return false;
    square = passed;
    return true;
}

// from_chars skips no blanks, takes no plus sign and reports overflow; comparing `end` refuses
// trailing characters, as in "12x". A minus sign does parse, so "-1" is stopped by `minimum`.
bool readNumber(std::string_view field, int minimum, int& value) {
    const auto [end, problem] = std::from_chars(field.data(), field.data() + field.size(), value);
    return problem == std::errc{} && end == field.data() + field.size() && value >= minimum;
}

std::string_view checkMaterial(const Position& position) {
    for (const Color color : {Color::White, Color::Black}) {
        if (std::popcount(position.pieces(color, PieceType::King)) != 1) return fen_error::kKings;
    }
    // The low byte is the first rank, the high byte the eighth. A white pawn on a8 (56) would have
    // its single push on 64, beyond what bit() can shift.
    constexpr Bitboard kOuterRanks = 0xFF000000000000FFULL;
    if ((position.pieces(PieceType::Pawn) & kOuterRanks) != 0) return fen_error::kPawnRank;
    return {};
}

void writePlacement(const Position& position, std::string& out) {
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece piece = position.pieceAt(makeSquare(file, rank));
            if (piece == Piece::NoPiece) {
                ++empty;
                continue;
            }
            // The run of empty squares is written before the piece that ends it; a run reaching
            // the h-file is written after the loop instead.
            if (empty > 0) out += static_cast<char>('0' + empty);
            empty = 0;
            out += kPieceLetters[index(piece)];
        }
        if (empty > 0) out += static_cast<char>('0' + empty);
        if (rank > 0) out += '/';
    }
}

}  // namespace

FenResult parseFen(std::string_view text) {
    FenResult result;
    Position& position = result.position;
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() < 4 || fields.size() > 6) return {Position(), fen_error::kFieldCount};
    if (!readPlacement(fields[0], position)) return {Position(), fen_error::kPlacement};
    // Must come before the kingSquare call below, which has a meaningful answer only when that
    // king exists.
    if (const std::string_view problem = checkMaterial(position); !problem.empty())
        return {Position(), problem};
    if (fields[1] != "w" && fields[1] != "b") return {Position(), fen_error::kSideToMove};
    // Must precede readEnPassant, which picks the expected rank by the side to move.
    position.setSideToMove(fields[1] == "w" ? Color::White : Color::Black);
    int rights = 0;
    if (!readCastling(fields[2], rights)) return {Position(), fen_error::kCastling};
    if (!castlingPiecesHome(position, rights)) return {Position(), fen_error::kCastlingPieces};
    position.setCastlingRights(rights);
    Square passed = kNoSquare;
    if (!readEnPassant(fields[3], position, passed)) return {Position(), fen_error::kEnPassant};
    int halfmoveClock = 0;
    int fullmoveNumber = 1;
    if ((fields.size() > 4 && !readNumber(fields[4], 0, halfmoveClock)) ||
        (fields.size() > 5 && !readNumber(fields[5], 1, fullmoveNumber)))
        return {Position(), fen_error::kCounters};
    position.setClocks(halfmoveClock, fullmoveNumber);
    const Color mover = position.sideToMove();
    // If the mover already attacks the other king, the previous move left it in check, which no
    // legal game allows.
    if (position.isAttacked(position.kingSquare(opposite(mover)), mover))
        return {Position(), fen_error::kOpponentInCheck};
    position.setEnPassantSquare(passed);
    return result;
}

bool castlingNamesRookFiles(std::string_view text) {
    const std::vector<std::string_view> fields = splitFields(text);
    Position position;
    if (fields.size() < 3 || !readPlacement(fields[0], position)) return false;
    for (const Color color : {Color::White, Color::Black}) {
        if (std::popcount(position.pieces(color, PieceType::King)) != 1) return false;
    }
    return readRookFileCastling(fields[2], position);
}

std::string toFen(const Position& position) {
    std::string out;
    writePlacement(position, out);
    out += position.sideToMove() == Color::White ? " w " : " b ";
    const int rights = position.castlingRights();
    if (rights == 0) out += '-';
    constexpr std::string_view kLetters = "KQkq";
    for (int i = 0; i < 4; ++i) {
        // Bit i stands for letter i, the same mapping readCastling uses, so rights of 9 are
        // written "Kq".
        if ((rights & (1 << i)) != 0) out += kLetters[i];
    }
    out += ' ';
    const Square passed = position.enPassantSquare();
    if (passed == kNoSquare) {
        out += '-';
    } else {
        out += static_cast<char>('a' + fileOf(passed));
        out += static_cast<char>('1' + rankOf(passed));
    }
    out += ' ' + std::to_string(position.halfmoveClock()) + ' ' +
           std::to_string(position.fullmoveNumber());
    return out;
}

}  // namespace quorvane::chess
