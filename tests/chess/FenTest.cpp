// FEN: round trips, the en-passant square kept only when it can be taken, and bad texts refused.
#include <gtest/gtest.h>

#include <string_view>

#include "chess/Fen.h"

namespace quorvane::chess {
namespace {

// Checks parseFen and toFen through three tables of texts: those that must come back unchanged,
// those that come back in a normal form, and those that must be refused with a given reason. Each
// table feeds one parameterised test, and a new row is enough to add a case. The name column
// becomes part of the test name, so it must be unique within its table and hold just letters,
// digits and underscores.
struct RoundTripCase {
    std::string_view name;
    std::string_view fen;
};

// These texts are already in normal form: six fields, single spaces, and an en-passant square that
// can be taken. In EnPassantAlongThePin the pawn on d5 is pinned by the bishop on a8 to the king
// on g2, yet taking on c6 stays on that diagonal, so the capture is legal and the square is kept.
const RoundTripCase kRoundTrips[] = {
    {"Initial", kInitialFen},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"BlackToMoveSomeRights", "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 7 42"},
    {"CapturableEnPassantWhite", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
    {"CapturableEnPassantBlack", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"},
    {"EnPassantAlongThePin", "b3k3/8/8/2pP4/8/8/6K1/8 w - c6 0 1"},
    {"Promotions", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8"},
};

class FenRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FenRoundTrip, WritesBackWhatItRead) {
    const FenResult result = parseFen(GetParam().fen);
    // The position is worth comparing only after a successful parse, so a failure ends the case
    // here and shows the reason.
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(toFen(result.position), GetParam().fen);
}

INSTANTIATE_TEST_SUITE_P(Positions, FenRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Fen, InitialPositionMatchesItsText) {
    EXPECT_EQ(toFen(Position::initial()), kInitialFen);
    // Compares the positions themselves, which could differ in something that the written text
    // does not show.
    EXPECT_EQ(parseFen(kInitialFen).position, Position::initial());
}

// A text that parses but is written differently. Four fields are enough, and the counters become 0
// and 1. In EnPassantPinnedOnRank, b5xc6 would take both the b5 and c5 pawns off the fifth rank
// and open the king on a5 to the rook on h5, so the square is dropped. In
// EnPassantPinnedOnDiagonal the d5 pawn would leave the line from the bishop on g8 to the king on
// a2.
struct NormalisedCase {
    std::string_view name;
    std::string_view fen;
    std::string_view written;
};

// The en-passant square names a capture only when one is legal, so that equal positions
// write (and key) alike.
const NormalisedCase kNormalised[] = {
    {"CountersDefault", "4k3/8/8/8/8/8/8/4K3 w - -", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"EnPassantWithoutCapturer", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"EnPassantPinnedOnRank", "8/8/8/KPp4r/8/8/8/4k3 w - c6 0 1",
     "8/8/8/KPp4r/8/8/8/4k3 w - - 0 1"},
    {"EnPassantPinnedOnDiagonal", "4k1b1/8/8/2pP4/8/8/K7/8 w - c6 0 1",
     "4k1b1/8/8/2pP4/8/8/K7/8 w - - 0 1"},
    {"ExtraSpaces", "  4k3/8/8/8/8/8/8/4K3   b  -  -  3  9 ", "4k3/8/8/8/8/8/8/4K3 b - - 3 9"},
};

class FenNormalised : public ::testing::TestWithParam<NormalisedCase> {};

TEST_P(FenNormalised, WritesTheNormalForm) {
    const FenResult result = parseFen(GetParam().fen);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(toFen(result.position), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Positions, FenNormalised, ::testing::ValuesIn(kNormalised),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected error is the parser's own constant, so a text refused for a different reason fails
// the test too.
struct BadFenCase {
    std::string_view name;
    std::string_view fen;
    std::string_view error;
};

const BadFenCase kBadFens[] = {
    {"Empty", "", fen_error::kFieldCount},
    {"ThreeFields", "4k3/8/8/8/8/8/8/4K3 w -", fen_error::kFieldCount},
    {"SevenFields", "4k3/8/8/8/8/8/8/4K3 w - - 0 1 x", fen_error::kFieldCount},
    {"SevenRanks", "4k3/8/8/8/8/8/4K3 w - - 0 1", fen_error::kPlacement},
    {"NineRanks", "4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", fen_error::kPlacement},
    {"RankTooLong", "4k4/8/8/8/8/8/8/4K3 w - - 0 1", fen_error::kPlacement},
    {"RankTooShort", "4k2/8/8/8/8/8/8/4K3 w - - 0 1", fen_error::kPlacement},
    {"UnknownPiece", "4k3/8/8/8/8/8/8/4X3 w - - 0 1", fen_error::kPlacement},
    {"NoWhiteKing", "4k3/8/8/8/8/8/8/8 w - - 0 1", fen_error::kKings},
    {"TwoBlackKings", "4k2k/8/8/8/8/8/8/4K3 w - - 0 1", fen_error::kKings},
    {"PawnOnEighthRank", "P3k3/8/8/8/8/8/8/4K3 w - - 0 1", fen_error::kPawnRank},
    {"PawnOnFirstRank", "4k3/8/8/8/8/8/8/p3K3 w - - 0 1", fen_error::kPawnRank},
    {"SideIsX", "4k3/8/8/8/8/8/8/4K3 x - - 0 1", fen_error::kSideToMove},
    {"CastlingLetter", "r3k2r/8/8/8/8/8/8/R3K2R w KX - 0 1", fen_error::kCastling},
    {"CastlingRepeated", "r3k2r/8/8/8/8/8/8/R3K2R w KK - 0 1", fen_error::kCastling},
    {"CastlingFieldTwice", "r3k2r/8/8/8/8/8/8/R3K2R w KQkqKQkq - 0 1", fen_error::kCastling},
    {"CastlingWithoutRook", "r3k3/8/8/8/8/8/8/R3K2R w KQkq - 0 1", fen_error::kCastlingPieces},
    {"CastlingKingMoved", "r3k2r/8/8/8/8/8/8/R4K1R w K - 0 1", fen_error::kCastlingPieces},
    {"EnPassantWrongRank", "4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", fen_error::kEnPassant},
    {"EnPassantNoPawn", "4k3/8/8/4P3/8/8/8/4K3 w - d6 0 1", fen_error::kEnPassant},
    {"EnPassantNotASquare", "4k3/8/8/3pP3/8/8/8/4K3 w - z6 0 1", fen_error::kEnPassant},
    {"HalfmoveNegative", "4k3/8/8/8/8/8/8/4K3 w - - -1 1", fen_error::kCounters},
    {"FullmoveZero", "4k3/8/8/8/8/8/8/4K3 w - - 0 0", fen_error::kCounters},
    {"FullmoveText", "4k3/8/8/8/8/8/8/4K3 w - - 0 x", fen_error::kCounters},
    {"OpponentInCheck", "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", fen_error::kOpponentInCheck},
};

class BadFen : public ::testing::TestWithParam<BadFenCase> {};

TEST_P(BadFen, IsRefusedWithItsReason) {
    const FenResult result = parseFen(GetParam().fen);
    EXPECT_FALSE(result.ok());
    // Compares the content of the message, not its address.
    EXPECT_EQ(result.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Texts, BadFen, ::testing::ValuesIn(kBadFens),
                         [](const auto& info) { return std::string(info.param.name); });

struct CastlingFieldCase {
    std::string_view name;
    std::string_view fen;
    bool namesRookFiles;
};

// Fields that parseFen refuses as bad castling rights: rook files of a Chess960 set-up, or
// malformed rights, which must not pass for rook files.
const CastlingFieldCase kCastlingFields[] = {
    {"ShredderOnTheInitialPosition", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1",
     true},
    {"ShredderKingOnC", "rbkrbqnn/pppppppp/8/8/8/8/PPPPPPPP/RBKRBQNN w DAda - 0 1", true},
    {"ShredderKingOnG", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
    {"ShredderInAnyOrder", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ahAH - 0 1", true},
    {"ShredderOneSide", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b Ha - 0 1", true},
    {"XFenFileBesideLetters", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HQkq - 0 1", true},
    {"XFenInnerRook", "r3k2r/8/8/8/8/8/8/RR2K2R w BKkq - 0 1", true},
    {"TabBetweenFields", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tw\tHAha\t-", true},
    {"KingsLetterRepeated", "4k3/8/8/8/8/8/8/4K3 w KK - 0 1", false},
    {"StandardRightsTwice", "r3k2r/8/8/8/8/8/8/R3K2R w KQkqKQkq - 0 1", false},
    {"FileRepeated", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HHa - 0 1", false},
    {"WingNamedTwice", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HKa - 0 1", false},
    {"TwoRooksOnOneWing", "4k3/8/8/8/8/8/8/4KRR1 w FG - 0 1", false},
    {"FileWithoutRook", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Ha - 0 1", false},
    {"FileOfTheKing", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w E - 0 1", false},
    {"RookOfTheOtherSide", "4k3/8/8/8/8/8/8/4K2r w H - 0 1", false},
    {"LetterOfTheOtherSide", "4k3/8/8/8/8/8/8/4K2R w h - 0 1", false},
    {"KingOffItsBackRank", "4k3/8/8/8/8/8/4K3/7R w H - 0 1", false},
    {"LetterWithoutRook", "4k3/8/8/8/8/8/8/R3K3 w AK - 0 1", false},
    {"FileBeyondH", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w I - 0 1", false},
    {"NoLetterAtAll", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w H-a - 0 1", false},
    {"StandardRightsOnly", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    {"BadPlacement", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w HAha - 0 1", false},
    {"NoWhiteKing", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w ha - 0 1", false},
};

class CastlingField : public ::testing::TestWithParam<CastlingFieldCase> {};

TEST_P(CastlingField, NamesRookFilesOnlyAsChess960Does) {
    const std::string_view fen = GetParam().fen;
    EXPECT_EQ(castlingNamesRookFiles(fen), GetParam().namesRookFiles);
    // The rights that name rook files are the ones parseFen refuses as bad castling rights.
    if (GetParam().namesRookFiles) {
        EXPECT_EQ(parseFen(fen).error, fen_error::kCastling);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, CastlingField, ::testing::ValuesIn(kCastlingFields),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::chess
