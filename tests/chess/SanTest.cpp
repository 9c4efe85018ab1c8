// SAN read against positions: every accepted form, every refusal, and SAN written back.
#include <gtest/gtest.h>

#include <string_view>

#include "chess/Fen.h"
#include "chess/MoveGenerator.h"
#include "chess/San.h"

namespace quorvane::chess {
namespace {

// The move in coordinate notation (e2e4, e7e8q), which the cases name their moves in.
std::string coordinates(Move move) {
    std::string text;
    for (const int square : {move.from, move.to}) {
        text += static_cast<char>('a' + square % 8);
        text += static_cast<char>('1' + square / 8);
    }
    constexpr std::string_view kPromotionLetters = "pnbrqk";
    if (move.kind == MoveKind::Promotion) text += kPromotionLetters[index(move.promotion)];
    return text;
}

constexpr std::string_view kKnightsToD7 = "1n2k3/8/5n2/8/8/8/8/4K3 b - - 0 1";
constexpr std::string_view kKnightsToF3 = "4k3/8/8/6N1/8/8/8/4K1N1 w - - 0 1";
constexpr std::string_view kQueensToE1 = "8/8/k7/8/4Q2Q/8/8/2K4Q w - - 0 1";
constexpr std::string_view kCastles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr std::string_view kPromotion = "k3r3/3P4/8/8/8/8/8/7K w - - 0 1";
constexpr std::string_view kEnPassant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
constexpr std::string_view kScholarsMate =
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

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
    const SanCase& sanCase = GetParam();
    const FenResult start = parseFen(sanCase.fen);
    ASSERT_TRUE(start.ok()) << start.error;
    const SanResult result = parseSan(start.position, sanCase.san);
    EXPECT_EQ(result.error, sanCase.error);
    if (sanCase.error.empty()) {
        EXPECT_EQ(coordinates(result.move), sanCase.move);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SanReading, ::testing::ValuesIn(kSanCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrittenCase {
    std::string_view name;
    std::string_view fen;
    std::string_view move;
    std::string_view san;
};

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
    for (const Move move : legalMoves(start.position)) {
        if (coordinates(move) == written.move) {
            EXPECT_EQ(toSan(start.position, move), written.san);
            return;
        }
    }
    ADD_FAILURE() << written.move << " is not legal here";
}

INSTANTIATE_TEST_SUITE_P(Cases, SanWriting, ::testing::ValuesIn(kWrittenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every legal move of positions rich in disambiguation, promotion and castling reads back
// from the SAN written for it, with and without its check mark.
TEST(San, EveryLegalMoveReadsBackFromItsText) {
    for (const std::string_view fen :
         {kInitialFen, kQueensToE1, kCastles, kPromotion, kEnPassant,
          std::string_view("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"),
          std::string_view("rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"),
          std::string_view("4k3/8/8/2N1N3/8/2N1N3/8/4K3 w - - 0 1")}) {
        const Position position = parseFen(fen).position;
        for (const Move move : legalMoves(position)) {
            std::string san = toSan(position, move);
            const SanResult marked = parseSan(position, san);
            EXPECT_TRUE(marked.ok() && marked.move == move) << fen << ": " << san;
            while (san.ends_with('+') || san.ends_with('#'))
                san.pop_back();
            const SanResult unmarked = parseSan(position, san);
            EXPECT_TRUE(unmarked.ok() && unmarked.move == move) << fen << ": " << san;
        }
    }
}

}  // namespace
}  // namespace quorvane::chess
