// Move generation against the published perft counts, and filtered generation against the full.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "chess/Fen.h"
#include "chess/MoveGenerator.h"

namespace quorvane::chess {
namespace {

struct PerftCase {
    std::string_view name;
    std::string_view fen;
    std::vector<std::uint64_t> nodesByDepth;  // depth 1, 2, ...
};

// The positions cover castling through and out of check, en passant with a pinned pawn
// (position 3), promotions with and without capture, and discovered checks.
const PerftCase kPerftCases[] = {
    {"Initial", kInitialFen, {20, 400, 8902, 197281, 4865609}},
    {"Kiwipete",
     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
     {48, 2039, 97862, 4085603}},
    {"Position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", {14, 191, 2812, 43238, 674624}},
    {"Position4",
     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     {6, 264, 9467, 422333}},
    {"Position5",
     "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
     {44, 1486, 62379, 2103487}},
};

class Perft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(Perft, MatchesPublishedCounts) {
    const PerftCase& perftCase = GetParam();
    const FenResult start = parseFen(perftCase.fen);
    ASSERT_TRUE(start.ok()) << start.error;
    for (std::size_t depth = 1; depth <= perftCase.nodesByDepth.size(); ++depth) {
        EXPECT_EQ(perft(start.position, static_cast<int>(depth)), perftCase.nodesByDepth[depth - 1])
            << "depth " << depth;
    }
}

std::vector<Move> filtered(const MoveList& moves, const MoveFilter& filter) {
    std::vector<Move> kept;
    for (const Move move : moves) {
        if ((filter.from & bit(move.from)) != 0 && (filter.to & bit(move.to)) != 0)
            kept.push_back(move);
    }
    return kept;
}

// For the position and each position one move later: every piece kind to every square (and
// every piece kind anywhere) gives exactly the moves of the full list that fit the filter.
TEST_P(Perft, FilteredListsAreSlicesOfTheFullList) {
    const Position start = parseFen(GetParam().fen).position;
    std::vector<Position> positions = {start};
    for (const Move move : legalMoves(start)) {
        positions.push_back(start);
        positions.back().play(move);
    }
    for (const Position& position : positions) {
        const MoveList all = legalMoves(position);
        for (int kind = 0; kind < kPieceTypeCount; ++kind) {
            const Bitboard from =
                position.pieces(position.sideToMove(), static_cast<PieceType>(kind));
            for (Square to = 0; to <= kSquareCount; ++to) {
                const MoveFilter filter{from, to == kSquareCount ? ~Bitboard{0} : bit(to)};
                const MoveList some = legalMoves(position, filter);
                ASSERT_EQ(std::vector<Move>(some.begin(), some.end()), filtered(all, filter))
                    << toFen(position) << ", kind " << kind << ", square " << to;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StandardPositions, Perft, ::testing::ValuesIn(kPerftCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::chess
