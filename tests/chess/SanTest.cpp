// SAN read against positions: every accepted form, every refusal, and SAN written back.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "chess/Fen.h"
#include "chess/MoveGenerator.h"
#include "chess/San.h"

namespace quorvane::chess {
namespace {

// The move in coordinate notation (e2e4, e7e8q), which the cases name their moves in.
std::string coordinates(Move move) {
    // Squares count from a1 along the ranks, so the remainder by 8 gives the file and the quotient
    // the rank. Square 12 gives 4 and 1, which is e2.
    std::string text;
    for (const int square : {move.from, move.to}) {
        text += static_cast<char>('a' + square % 8);
        text += static_cast<char>('1' + square / 8);
    }
    // The letters must stand in the order of the piece type's index, since that index picks the
    // letter.
    constexpr std::string_view kPromotionLetters = "pnbrqk";
    // The letter keeps apart the promotions that share a from and a to square. Other kinds get
    // none, so castling reads as the king's move alone, e1g1.
    if (move.kind == MoveKind::Promotion) text += kPromotionLetters[index(move.promotion)];
    return text;
}

constexpr std::string_view kKnightsToD7 = "1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1";
constexpr std::string_view kKnightsToF3 = "4k3/8/8/6N1/8/8/8/4K1N1 w - - 0 1";
constexpr std::string_view kQueensToE1 = "8/8/k7/8/4Q2Q/8/8/2K4Q w - - 0 1";
constexpr std::string_view kCastles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr std::string_view kPromotion = "k3r3/3P4/8/8/8/8/8/7K w - - 0 1";
constexpr std::string_view kEnPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
constexpr std::string_view kEnPassantOnePinnedOnADiagonal = "7k/5b2/8/1PpP4/8/1K6/8/8 w - c6 0 1";
constexpr std::string_view kEnPassantOnePinnedOnAFile = "3r3k/8/8/1PpP4/8/3K4/8/8 w - c6 0 1";
constexpr std::string_view kScholarsMate =
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

// A case fills either move or error. An empty error means that the text must be accepted, and then
// move is compared.
struct SanCase {
    std::string_view name;
    std::string_view fen;
    std::string_view san;
    std::string_view move;   // coordinates of the expected move, or empty
    std::string_view error;  // the expected refusal, or empty
};

const SanCase kSanCases[] = {
    {"PawnPush", kInitialFen, "e4", "e2e4", {}},
    {"KnightMove", kInitialFen, "Nf3", "g1f3", {}},
    {"PawnCannotJumpThree", kInitialFen, "e5", {}, san_error::kIllegal},
    {"KnightBlockedSquare", kInitialFen, "Nd2", {}, san_error::kIllegal},
    {"CaptureOfEmptySquare", kInitialFen, "Nxf3", {}, san_error::kIllegal},
    {"CastleFromStart", kInitialFen, "O-O", {}, san_error::kIllegal},
    {"FileDisambiguation", kKnightsToD7, "Nbd7", "b8d7", {}},
    {"OtherFile", kKnightsToD7, "Nfd7", "f6d7", {}},
    {"RankWhereFileWouldDo", kKnightsToD7, "N8d7", "b8d7", {}},
    {"KnightsAmbiguous", kKnightsToD7, "Nd7", {}, san_error::kAmbiguous},
    {"DisambiguationNamesNoKnight", kKnightsToD7, "Nad7", {}, san_error::kIllegal},
    {"RankDisambiguation", kKnightsToF3, "N1f3", "g1f3", {}},
    {"OtherRank", kKnightsToF3, "N5f3", "g5f3", {}},
    {"SameFileAmbiguous", kKnightsToF3, "Ngf3", {}, san_error::kAmbiguous},
    {"SquareDisambiguation", kQueensToE1, "Qh4e1", "h4e1", {}},
    {"FileOfTwoQueens", kQueensToE1, "Qhe1", {}, san_error::kAmbiguous},
    {"RankOfTwoQueens", kQueensToE1, "Q4e1", {}, san_error::kAmbiguous},
    {"FileOfOneQueen", kQueensToE1, "Qee1", "e4e1", {}},
    {"CastleKingsideLetter", kCastles, "O-O", "e1g1", {}},
    {"CastleKingsideDigit", kCastles, "0-0", "e1g1", {}},
    {"CastleQueensideLetter", kCastles, "O-O-O", "e1c1", {}},
    {"CastleQueensideDigit", kCastles, "0-0-0", "e1c1", {}},
    {"CastleWithCheckMark", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O+", "e8c8", {}},
    {"CastleThroughCheck", "4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O", {}, san_error::kIllegal},
    {"CastleOtherSideStillLegal", "4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O-O", "e1c1", {}},
    {"CastleIntoCheck", "4k1r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O", {}, san_error::kIllegal},
    {"CastleOutOfCheck", "4r1k1/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O", {}, san_error::kIllegal},
    {"CastleRookPathAttacked", "1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "O-O-O", "e1c1", {}},
    {"CastleWithoutRight", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "O-O", {}, san_error::kIllegal},
    {"CastleBlocked", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "O-O-O", {}, san_error::kIllegal},
    {"KingToCastleSquareIsNotCastling", kCastles, "Kg1", {}, san_error::kIllegal},
    {"PromotionWithEquals", kPromotion, "d8=Q", "d7d8q", {}},
    {"PromotionWithoutEquals", kPromotion, "d8Q", "d7d8q", {}},
    {"PromotionLowercase", kPromotion, "d8=q", "d7d8q", {}},
    {"UnderPromotion", kPromotion, "d8=N", "d7d8n", {}},
    {"CapturePromotion", kPromotion, "dxe8=R+", "d7e8r", {}},
    {"PromotionPieceMissing", kPromotion, "d8", {}, san_error::kMissingPromotion},
    {"PromotionToKing", kPromotion, "d8=K", {}, san_error::kUnreadable},
    {"PromotionOfKnight", kPromotion, "Nd8=Q", {}, san_error::kUnreadable},
    {"PromotionOffTheLastRank", kEnPassant, "e6=Q", {}, san_error::kIllegal},
    {"EnPassant", kEnPassant, "exd6", "e5d6", {}},
    {"EnPassantWithoutCaptureMark", kEnPassant, "ed6", "e5d6", {}},
    {"PushIsNotACapture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "d5", {}, san_error::kIllegal},
    {"PawnCapture", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", "e4d5", {}},
    {"EnPassantPinnedPawn", "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1", "bxc6", {}, san_error::kIllegal},
    // Two pawns may take en passant and one of them is pinned: the square stays, and only
    // the free pawn's capture is legal.
    {"EnPassantOfThePawnPinnedOnADiagonal",
     kEnPassantOnePinnedOnADiagonal,
     "dxc6",
     {},
     san_error::kIllegal},
    {"EnPassantBesideThePawnPinnedOnADiagonal", kEnPassantOnePinnedOnADiagonal, "bxc6", "b5c6", {}},
    {"EnPassantOfThePawnPinnedOnAFile",
     kEnPassantOnePinnedOnAFile,
     "dxc6",
     {},
     san_error::kIllegal},
    {"EnPassantBesideThePawnPinnedOnAFile", kEnPassantOnePinnedOnAFile, "bxc6", "b5c6", {}},
    {"EnPassantAfterTheNextMove",
     "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1",
     "exd6",
     {},
     san_error::kIllegal},
    {"MateMarked", kScholarsMate, "Qxf7#", "h5f7", {}},
    {"MateUnmarked", kScholarsMate, "Qxf7", "h5f7", {}},
    {"MateMarkedAsCheck", kScholarsMate, "Qxf7+", "h5f7", {}},
    {"PinnedKnightCannotMove", "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", "Nc3", {}, san_error::kIllegal},
    {"MoveIntoCheck", "4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "Ke1", {}, san_error::kIllegal},
    {"Good", kInitialFen, "e4!", "e2e4", {}},
    {"Mistake", kInitialFen, "e4?", "e2e4", {}},
    {"Brilliant", kInitialFen, "e4!!", "e2e4", {}},
    {"Blunder", kInitialFen, "e4??", "e2e4", {}},
    {"Interesting", kInitialFen, "e4!?", "e2e4", {}},
    {"Dubious", kInitialFen, "e4?!", "e2e4", {}},
    {"CheckThenAnnotation", kScholarsMate, "Qxf7#!!", "h5f7", {}},
    {"ThreeAnnotationMarks", kInitialFen, "e4!!!", {}, san_error::kUnreadable},
    {"EmptyText", kInitialFen, "", {}, san_error::kUnreadable},
    {"NotASquare", kInitialFen, "e9", {}, san_error::kUnreadable},
    {"UnknownPiece", kInitialFen, "Zf3", {}, san_error::kUnreadable},
    {"NoSquare", kInitialFen, "Nf", {}, san_error::kUnreadable},
    {"TrailingText", kInitialFen, "Nf3z", {}, san_error::kUnreadable},
    {"FourCastlingDashes", kCastles, "O-O-O-O", {}, san_error::kUnreadable},
    {"LowercasePieceLetter", kInitialFen, "nf3", {}, san_error::kUnreadable},
};

class SanReading : public ::testing::TestWithParam<SanCase> {};

TEST_P(SanReading, GivesTheMoveOrTheReason) {
    // An unreadable FEN ends the test at once, since a refusal from a broken start position would
    // say nothing about the SAN reader.
    const SanCase& sanCase = GetParam();
    const FenResult start = parseFen(sanCase.fen);
    ASSERT_TRUE(start.ok()) << start.error;
    const SanResult result = parseSan(start.position, sanCase.san);
    // The reason is compared for accepted texts too, where it must be empty. The move is looked at
    // only when one is expected, as a refused text has none to compare.
    EXPECT_EQ(result.error, sanCase.error);
    if (sanCase.error.empty()) {
        EXPECT_EQ(coordinates(result.move), sanCase.move);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SanReading, ::testing::ValuesIn(kSanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The move is given in coordinates and looked up among the legal moves, which supplies its kind,
// such as castling or en passant, without the table naming it.
struct WrittenCase {
    std::string_view name;
    std::string_view fen;
    std::string_view move;
    std::string_view san;
};

// The cases follow the order in which SAN picks its disambiguation: the file if it is enough
// (Nbd7, Qee1), else the rank (N1f3), else the whole square (Qh4e1). The check and mate marks are
// expected too, as in dxe8=Q+, where the new queen sees the king on a8 along the last rank.
const WrittenCase kWrittenCases[] = {
    {"Pawn", kInitialFen, "e2e4", "e4"},
    {"Knight", kInitialFen, "g1f3", "Nf3"},
    {"File", kKnightsToD7, "b8d7", "Nbd7"},
    {"Rank", kKnightsToF3, "g1f3", "N1f3"},
    {"Square", kQueensToE1, "h4e1", "Qh4e1"},
    {"FileAmongThree", kQueensToE1, "e4e1", "Qee1"},
    {"Kingside", kCastles, "e1g1", "O-O"},
    {"Queenside", kCastles, "e1c1", "O-O-O"},
    {"EnPassant", kEnPassant, "e5d6", "exd6"},
    {"PromotionCheck", kPromotion, "d7e8q", "dxe8=Q+"},
    {"UnderPromotion", kPromotion, "d7d8n", "d8=N"},
    {"Mate", kScholarsMate, "h5f7", "Qxf7#"},
};

class SanWriting : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(SanWriting, WritesStandardText) {
    const WrittenCase& written = GetParam();
    const FenResult start = parseFen(written.fen);
    ASSERT_TRUE(start.ok()) << start.error;
    // Coordinates name at most one legal move, because promotions from and to the same squares
    // differ in their letter. The search can therefore stop at the first match.
    for (const Move move : legalMoves(start.position)) {
        if (coordinates(move) == written.move) {
            EXPECT_EQ(toSan(start.position, move), written.san);
            return;
        }
    }
    // Without this a mistyped move in the table would match nothing, and the case would pass
    // without checking any text.
    ADD_FAILURE() << written.move << " is not legal here";
}

INSTANTIATE_TEST_SUITE_P(Cases, SanWriting, ::testing::ValuesIn(kWrittenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every legal move of positions rich in disambiguation, promotion and castling reads back
// from the SAN written for it, with and without its check mark.
TEST(San, EveryLegalMoveReadsBackFromItsText) {
    // In the last position four knights stand on c3, e3, c5 and e5, so that pairs share a file or
    // a rank. Those on c5 and e5 both reach d7 and need a file; those on c3 and c5 both reach e4
    // and need a rank.
    for (const std::string_view fen :
         {kInitialFen, kQueensToE1, kCastles, kPromotion, kEnPassant,
          std::string_view("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"),
          std::string_view("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"),
          std::string_view("4k3/8/8/2N1N3/8/2N1N3/8/4K3 w - - 0 1")}) {
        const Position position = parseFen(fen).position;
        for (const Move move : legalMoves(position)) {
            std::string san = toSan(position, move);
            const SanResult marked = parseSan(position, san);
            // The move is compared only after the text was accepted, so a refusal fails the check
            // without its move being used.
            EXPECT_TRUE(marked.ok() && marked.move == move) << fen << ": " << san;
            // Marks are optional when reading, so the bare text must lead to the same move as the
            // marked one.
            while (san.ends_with('+') || san.ends_with('#'))
                san.pop_back();
            const SanResult unmarked = parseSan(position, san);
            EXPECT_TRUE(unmarked.ok() && unmarked.move == move) << fen << ": " << san;
        }
    }
}

// Texts for every square that each piece letter (or none, for a pawn) might name, with and
// without a capture mark and with each promotion form, and every legal move's own text, bare
// and fully disambiguated.
std::vector<std::string> textsToTry(const Position& position) {
    // For each of the six piece prefixes and each of the 64 squares this builds ten texts, two
    // plain and eight with a file and a capture mark, 3840 in all. Most name no legal move, which
    // is wanted: the callers compare refusals as well as moves.
    std::vector<std::string> texts;
    for (const std::string_view piece : {"", "N", "B", "R", "Q", "K"}) {
        for (int square = 0; square < kSquareCount; ++square) {
            // The braces list two characters, so the string is exactly the square's file and rank.
            const std::string target = {static_cast<char>('a' + square % 8),
                                        static_cast<char>('1' + square / 8)};
            for (const std::string_view capture : {"", "x"})
                texts.push_back(std::string(piece) + std::string(capture) + target);
            // With an empty piece this gives pawn captures such as exd5, and with a letter it
            // gives file disambiguation such as Nbxd7. Files from which no piece could reach the
            // target are kept as refusals to compare.
            for (const char file : std::string_view("abcdefgh"))
                texts.push_back(std::string(piece) + file + "x" + target);
        }
    }
    // These are added whatever the position, so they also meet positions with no pawn near
    // promotion, and the bare e1 tries a promotion square without a piece.
    for (const std::string_view promotion : {"e8=Q", "e8Q", "dxe8=N", "exd8=Q", "d1=R", "e1"})
        texts.emplace_back(promotion);
    for (const std::string_view castle : {"O-O", "O-O-O", "0-0"})
        texts.emplace_back(castle);
    for (const Move move : legalMoves(position)) {
        std::string san = toSan(position, move);
        texts.push_back(san);
        while (san.ends_with('+') || san.ends_with('#'))
            san.pop_back();
        texts.push_back(san);
        // An upper-case first letter other than O marks a piece move; pawn moves begin with a file
        // letter and castling with O. The from square goes in after the piece letter, so Nf3
        // played from g1 also gives Ng1f3. The cast is needed because isupper is undefined for
        // negative values.
        if (std::isupper(static_cast<unsigned char>(san[0])) && san[0] != 'O')
            texts.push_back(san.substr(0, 1) + coordinates(move).substr(0, 2) + san.substr(1));
    }
    return texts;
}

// The quick reading of the common case gives exactly what matching against the generated
// moves gives, move or reason, on positions rich in pins, checks, promotions and en passant,
// and on the positions the first plies from them reach.
TEST(San, TheQuickReadingAgreesWithTheExactOne) {
    // The last two positions aim at king safety. In the first the pawn on d2 is pinned to e1 by
    // the bishop on b4. In the second the pawn on d4 gives check and can be taken en passant,
    // which removes the checking piece from a square other than the one moved to.
    for (const std::string_view fen :
         {kInitialFen, kKnightsToD7, kKnightsToF3, kQueensToE1, kCastles, kPromotion, kEnPassant,
          kScholarsMate,
          std::string_view("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"),
          std::string_view("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"),
          std::string_view("r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"),
          std::string_view("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"),
          std::string_view("4k3/8/8/2N1N3/8/2N1N3/8/4K3 w - - 0 1"),
          std::string_view("4k3/8/8/8/1b6/8/3P4/4K3 w - - 0 1"),
          std::string_view("8/8/8/2k5/3Pp3/8/8/4K2Q b - d3 0 1")}) {
        Position position = parseFen(fen).position;
        for (int ply = 0; ply < 12; ++ply) {
            for (const std::string& text : textsToTry(position)) {
                const SanResult quick = parseSan(position, text);
                const SanResult exact = parseSanExactly(position, text);
                // The reasons must agree even for refused texts, so a quick path that refuses
                // correctly but names another reason fails. If just one reading accepts, this line
                // reports it, and the move comparison below is skipped.
                EXPECT_EQ(quick.error, exact.error) << toFen(position) << ": " << text;
                if (quick.ok() && exact.ok()) {
                    EXPECT_EQ(coordinates(quick.move), coordinates(exact.move))
                        << toFen(position) << ": " << text;
                }
            }
            const MoveList moves = legalMoves(position);
            // Mate or stalemate ends the walk. It must be tested before the next line, which takes
            // a remainder by the number of moves.
            if (moves.size() == 0) break;
            // The choice is varied but the same in every run: at ply 0 it is the first move, and
            // at ply 3 in a list of 20 it is index 21 % 20 = 1.
            position.play(moves[static_cast<std::size_t>(ply * 7) % moves.size()]);
        }
    }
}

// Every text of up to four bytes drawn from files, ranks, piece letters and marks, and each
// of those with a check mark after it: parseSan reads the shapes most moves have by byte
// tests, and must take from every text what the exact reading takes, or leave it to that
// reading. The positions let pawns push and take, knights and queens move and capture, onto
// the squares of those files and ranks.
TEST(San, EveryShortTextReadsAsTheExactReadingReadsIt) {
    constexpr std::string_view kAlphabet = "adeh1458NQPx+#=!?O-";
    // The list starts with the empty text, which is both a case of its own and the seed from which
    // the texts of one byte grow.
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t shorter = texts.size();
        // Each round extends just the texts of the previous length, those from index from up to
        // shorter. The first round turns 1 text into 19 more, the second extends those 19 into
        // 361. The end is fixed beforehand because the loop appends to the list it reads.
        for (std::size_t i = from; i < shorter; ++i) {
            for (const char c : kAlphabet)
                texts.push_back(texts[i] + c);
        }
        // Starting again from 0 would extend the shorter texts once more and fill the list with
        // duplicates.
        from = shorter;
    }
    // The count is 1 + 19 + 361 + 6859 + 130321 = 137561, and the marks double it. It has to be
    // taken before appending, or the loop below would chase its own additions and never end.
    const std::size_t unmarked = texts.size();
    for (std::size_t i = 0; i < unmarked; ++i)
        texts.push_back(texts[i] + '+');
    // In the last position Black is in check from the queen on d7, so d4 and dxe4 have a pawn to
    // play them but leave the king attacked, and both readings must refuse them.
    for (const std::string_view fen :
         {kInitialFen, kQueensToE1,
          std::string_view("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"),
          std::string_view("4k3/8/8/3pp2p/2N1PN1P/8/3Q4/4K3 w - - 0 1"),
          std::string_view("4k3/3Q4/8/3p3n/4P2P/8/8/4K3 b - - 0 1")}) {
        const Position position = parseFen(fen).position;
        for (const std::string& text : texts) {
            const SanResult quick = parseSan(position, text);
            const SanResult exact = parseSanExactly(position, text);
            // The ASSERT form stops at the first difference; with over 275000 texts for each
            // position, one mistake could otherwise be reported thousands of times.
            ASSERT_EQ(quick.error, exact.error) << fen << ": " << text;
            // Whole moves are compared here, for refused texts as well, so both readings must also
            // leave the same move in a refused result.
            ASSERT_EQ(quick.move, exact.move) << fen << ": " << text;
        }
    }
}

}  // namespace
}  // namespace quorvane::chess
