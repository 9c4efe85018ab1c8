// Attack sets of every piece kind from every square, as tables computed at compile time.
#pragma once

#include <array>
#include <bit>

#include "chess/ChessTypes.h"

namespace quorvane::chess {

namespace attack_tables {

using SquareTable = std::array<Bitboard, kSquareCount>;

// The builders below are consteval: the tables are the compiler's work, and none of their code
// is left in the program.

// The eight ray directions as (file step, rank step); the first four run towards higher
// square numbers, so their nearest blocker is the lowest set bit.
constexpr std::array<std::array<int, 2>, 8> kDirections = {{
    {0, 1},
    {1, 0},
    {1, 1},
    {-1, 1},  // north, east, north-east, north-west
    {0, -1},
    {-1, 0},
    {-1, -1},
    {1, -1}  // south, west, south-west, south-east
}};
constexpr int kFirstNegativeDirection = 4;

consteval bool onBoard(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

consteval SquareTable stepTable(const int (&steps)[8][2], int count) {
    SquareTable table{};
    for (Square square = 0; square < kSquareCount; ++square) {
        for (int i = 0; i < count; ++i) {
            const int file = fileOf(square) + steps[i][0];
            const int rank = rankOf(square) + steps[i][1];
            if (onBoard(file, rank)) table[square] |= bit(makeSquare(file, rank));
        }
    }
    return table;
}

constexpr int kKnightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                    {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int kKingSteps[8][2] = {{0, 1},  {1, 1},   {1, 0},  {1, -1},
                                  {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
constexpr int kWhitePawnSteps[8][2] = {{-1, 1}, {1, 1}};
constexpr int kBlackPawnSteps[8][2] = {{-1, -1}, {1, -1}};

inline constexpr SquareTable kKnight = stepTable(kKnightSteps, 8);
inline constexpr SquareTable kKing = stepTable(kKingSteps, 8);
inline constexpr std::array<SquareTable, 2> kPawn = {stepTable(kWhitePawnSteps, 2),
                                                     stepTable(kBlackPawnSteps, 2)};

consteval std::array<SquareTable, 8> rayTables() {
    std::array<SquareTable, 8> rays{};
    for (int direction = 0; direction < 8; ++direction) {
        for (Square square = 0; square < kSquareCount; ++square) {
            int file = fileOf(square) + kDirections[direction][0];
            int rank = rankOf(square) + kDirections[direction][1];
            for (; onBoard(file, rank);
                 file += kDirections[direction][0], rank += kDirections[direction][1]) {
                rays[direction][square] |= bit(makeSquare(file, rank));
            }
        }
    }
    return rays;
}

inline constexpr std::array<SquareTable, 8> kRays = rayTables();

// The squares strictly between two squares on one line, and the whole line through both
// (empty when they share no line).
consteval std::array<SquareTable, kSquareCount> lineTables(bool wholeLine) {
    std::array<SquareTable, kSquareCount> table{};
    for (Square from = 0; from < kSquareCount; ++from) {
        for (int direction = 0; direction < 8; ++direction) {
            const int opposite = (direction + 4) % 8;
            for (Square to = 0; to < kSquareCount; ++to) {
                if ((kRays[direction][from] & bit(to)) == 0) continue;
                table[from][to] = wholeLine
                                      ? kRays[direction][from] | kRays[opposite][from] | bit(from)
                                      : kRays[direction][from] & kRays[opposite][to];
            }
        }
    }
    return table;
}

consteval SquareTable emptyBoardRays(const std::array<int, 4>& directions) {
    SquareTable table{};
    for (Square square = 0; square < kSquareCount; ++square) {
        for (const int direction : directions)
            table[square] |= kRays[direction][square];
    }
    return table;
}

// Every square a rook (north, east, south, west) or a bishop reaches on an empty board.
inline constexpr SquareTable kRookRays = emptyBoardRays({0, 1, 4, 5});
inline constexpr SquareTable kBishopRays = emptyBoardRays({2, 3, 6, 7});

inline constexpr std::array<SquareTable, kSquareCount> kBetween = lineTables(false);
inline constexpr std::array<SquareTable, kSquareCount> kLine = lineTables(true);

inline Bitboard rayAttacks(int direction, Square square, Bitboard occupied) {
    Bitboard ray = kRays[direction][square];
    const Bitboard blockers = ray & occupied;
    if (blockers != 0) {
        const Square nearest = direction < kFirstNegativeDirection
                                   ? std::countr_zero(blockers)
                                   : 63 - std::countl_zero(blockers);
        ray ^= kRays[direction][nearest];
    }
    return ray;
}

}  // namespace attack_tables

inline Bitboard knightAttacks(Square square) {
    return attack_tables::kKnight[square];
}
inline Bitboard kingAttacks(Square square) {
    return attack_tables::kKing[square];
}
// The squares a pawn of `color` on `square` attacks.
inline Bitboard pawnAttacks(Color color, Square square) {
    return attack_tables::kPawn[index(color)][square];
}

inline Bitboard rookAttacks(Square square, Bitboard occupied) {
    using attack_tables::rayAttacks;
    return rayAttacks(0, square, occupied) | rayAttacks(1, square, occupied) |
           rayAttacks(4, square, occupied) | rayAttacks(5, square, occupied);
}

inline Bitboard bishopAttacks(Square square, Bitboard occupied) {
    using attack_tables::rayAttacks;
    return rayAttacks(2, square, occupied) | rayAttacks(3, square, occupied) |
           rayAttacks(6, square, occupied) | rayAttacks(7, square, occupied);
}

inline Bitboard between(Square a, Square b) {
    return attack_tables::kBetween[a][b];
}
inline Bitboard lineThrough(Square a, Square b) {
    return attack_tables::kLine[a][b];
}

// The squares a rook or a bishop on `square` would reach on an empty board.
inline Bitboard rookRays(Square square) {
    return attack_tables::kRookRays[square];
}
inline Bitboard bishopRays(Square square) {
    return attack_tables::kBishopRays[square];
}

inline Square lowestSquare(Bitboard board) {
    return std::countr_zero(board);
}
inline Square popLowest(Bitboard& board) {
    const Square square = std::countr_zero(board);
    board &= board - 1;
    return square;
}

// Of `sliders`, each standing on a line through `square` along which it moves, those with no
// square of `occupied` between them and `square`: exactly what rookAttacks or bishopAttacks
// on `occupied` gives of them, with one look-up for each slider on such a line in place of one
// for each of four rays (and most often there is none).
inline Bitboard slidersReaching(Square square, Bitboard sliders, Bitboard occupied) {
    Bitboard reaching = 0;
    while (sliders != 0) {
        const Square from = popLowest(sliders);
        if ((between(square, from) & occupied) == 0) reaching |= bit(from);
    }
    return reaching;
}

}  // namespace quorvane::chess
