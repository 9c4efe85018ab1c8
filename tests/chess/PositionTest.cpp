// Playing moves (castling rights, en passant, promotion, counters) and the position key.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string_view>
#include <vector>

#include "chess/Attacks.h"
#include "chess/Fen.h"
#include "chess/MainLine.h"
#include "chess/San.h"
#include "chess/ZobristKeys.h"

namespace quorvane::chess {
namespace {

// Non-fatal EXPECT checks serve here because the function returns a value, which the ASSERT macros
// do not allow. After a failure the caller still gets a position: the one reached by the moves
// that could be read. The key cases pass empty movetext to compare a FEN as it stands.
Position played(std::string_view fen, std::string_view movetext) {
    const FenResult start = parseFen(fen);
    EXPECT_TRUE(start.ok()) << start.error;
    Position position = start.position;
    for (const std::string_view san : mainLineMoves(movetext)) {
        const SanResult result = parseSan(position, san);
        EXPECT_TRUE(result.ok()) << san << ": " << result.error;
        // Later moves were written for the position after this one, so reading on would only pile
        // up misleading errors, and a refused result holds no move to play.
        if (!result.ok()) break;
        position.play(result.move);
    }
    return position;
}

// The field after is a whole FEN compared as text, so side to move, castling rights, en passant
// square and both counters must match as well as the board.
struct PlayCase {
    std::string_view name;
    std::string_view fen;
    std::string_view moves;
    std::string_view after;
};

// In CountersRunAndReset the four knight moves raise the halfmove counter to 4, the pawn move e3
// sets it back to 0, and the two completed move pairs bring the move number to 3. The en passant
// field is filled only when a pawn stands ready to capture: after 1. e4 it is a dash, while after
// 2. e5 d5 the pawn on e5 makes it d6.
const PlayCase kPlayCases[] = {
    {"DoublePushWithoutCapturer", kInitialFen, "1. e4",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
    {"CountersRunAndReset", kInitialFen, "1. Nf3 Nf6 2. Ng1 Ng8 3. e3",
     "rnbqkbnr/pppppppp/8/8/8/4P3/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
    {"EnPassantRemovesThePawn", kInitialFen, "1. e4 a6 2. e5 d5 3. exd6",
     "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
    {"EnPassantSquareAfterPush", kInitialFen, "1. e4 a6 2. e5 d5",
     "rnbqkbnr/1pp1pppp/p7/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
    {"KingMoveEndsBothRights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1. Kf1",
     "r3k2r/8/8/8/8/8/8/R4K1R b kq - 1 1"},
    {"RookMoveEndsItsSide", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1. Rb1",
     "r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 1 1"},
    {"CaptureOnRookSquareEndsTheRight", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1. Rxa8+",
     "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 1"},
    {"CastleKingside", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 9", "9. O-O",
     "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 4 9"},
    {"CastleQueenside", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 9", "9... O-O-O",
     "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 4 10"},
    {"PromotionCapturesARook", "r3k2r/1P6/8/8/8/8/8/4K3 w kq - 0 1", "1. bxa8=N",
     "N3k2r/8/8/8/8/8/8/4K3 b k - 0 1"},
};

class Play : public ::testing::TestWithParam<PlayCase> {};

TEST_P(Play, GivesTheNextPosition) {
    EXPECT_EQ(toFen(played(GetParam().fen, GetParam().moves)), GetParam().after);
}

// The name becomes part of the test name, so it must be unique within its table and, by
// GoogleTest's rules, hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Moves, Play, ::testing::ValuesIn(kPlayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The two sides may differ in starting FEN, in moves, or in both; same says whether their keys
// must be equal.
struct KeyCase {
    std::string_view name;
    std::string_view fenA;
    std::string_view movesA;
    std::string_view fenB;
    std::string_view movesB;
    bool same;
};

// In PinnedEnPassant the capture bxc6 would clear both pawns off the fifth rank and open the king
// on a5 to the rook on h5. As no legal capture exists, the key must equal that of the FEN without
// an en passant square. In CapturableEnPassant the king stands on e1, the capture is legal, and
// the keys must differ.
const KeyCase kKeyCases[] = {
    {"MoveOrder", kInitialFen, "1. e4 e5 2. Nf3", kInitialFen, "1. Nf3 e5 2. e4", true},
    {"Counters", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", "4k3/8/8/8/8/8/8/4K3 w - - 37 80", "", true},
    {"UncapturableEnPassant", kInitialFen, "1. e4",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "", true},
    {"PinnedEnPassant", "4k3/2p5/8/KP5r/8/8/8/8 b - - 0 1", "1... c5",
     "4k3/8/8/KPp4r/8/8/8/8 w - - 0 2", "", true},
    {"CapturableEnPassant", "4k3/2p5/8/1P6/8/8/8/4K3 b - - 0 1", "1... c5",
     "4k3/8/8/1Pp5/8/8/8/4K3 w - - 0 2", "", false},
    {"SideToMove", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", "4k3/8/8/8/8/8/8/4K3 b - - 0 1", "", false},
    {"CastlingRights", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "",
     "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "", false},
    {"RightsLostByMovingAndReturning", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
     "1. Kf1 Kf8 2. Ke1 Ke8", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 4 3", "", false},
    {"PieceKind", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "", "4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "",
     false},
    {"PieceColour", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "", "4k3/8/8/8/8/8/8/3qK3 w - - 0 1", "",
     false},
};

class Key : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Key, TellsPositionsApartOnlyByWhatMatters) {
    const KeyCase& keyCase = GetParam();
    const Position a = played(keyCase.fenA, keyCase.movesA);
    const Position b = played(keyCase.fenB, keyCase.movesB);
    // Comparing the outcome with same makes the test fail in both directions, on keys that wrongly
    // differ and on keys that wrongly agree.
    EXPECT_EQ(a.key() == b.key(), keyCase.same) << toFen(a) << " / " << toFen(b);
}

INSTANTIATE_TEST_SUITE_P(Positions, Key, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The keys come from a fixed seed, so they are the same in every build and every run.
TEST(PositionKey, IsFixedAcrossBuilds) {
    // The literal ties down the key itself. The cases above compare keys only with each other and
    // would still pass with another table of numbers.
    EXPECT_EQ(Position::initial().key(), 0x657F15CB5282F2E2ULL);
}

TEST(PositionKey, TableHoldsDistinctNumbers) {
    // A set drops duplicates, so the sizes agree only if no number occurs twice.
    const std::set<std::uint64_t> distinct(zobrist::kKeys.begin(), zobrist::kKeys.end());
    EXPECT_EQ(distinct.size(), zobrist::kKeys.size());
}

// The sliders that see a square, looked up one slider at a time, are those that the ray
// walk of rookAttacks and bishopAttacks finds: from every square, over boards whose squares
// are filled at random (slider squares among them or not), with sliders anywhere.
TEST(SlidersReaching, FindsWhatTheRaysFind) {
    std::mt19937_64 numbers(20260101);
    for (int round = 0; round < 400; ++round) {
        // Each AND halves the chance of a bit being set: about a quarter of the squares are
        // occupied and about an eighth hold sliders. The two boards are drawn independently.
        const Bitboard occupied = numbers() & numbers();
        const Bitboard sliders = numbers() & numbers() & numbers();
        for (Square square = 0; square < kSquareCount; ++square) {
            // The caller narrows the sliders to those on the square's own lines; the function then
            // has to drop the blocked ones. With a rook on a8 and a piece on a4, a1 must not find
            // the rook.
            EXPECT_EQ(slidersReaching(square, rookRays(square) & sliders, occupied),
                      rookAttacks(square, occupied) & sliders)
                << square << " " << occupied << " " << sliders;
            EXPECT_EQ(slidersReaching(square, bishopRays(square) & sliders, occupied),
                      bishopAttacks(square, occupied) & sliders)
                << square << " " << occupied << " " << sliders;
        }
    }
}

}  // namespace
}  // namespace quorvane::chess
