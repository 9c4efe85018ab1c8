// The fixed random numbers that a position key is made of, computed at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "chess/ChessTypes.h"

namespace quorvane::chess::zobrist {

// SplitMix64 from a fixed seed: the same keys in every build and every run, with no table to
// fill at start-up.
consteval std::uint64_t splitMix(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr int kPieceSquareKeys = kPieceCount * kSquareCount;
constexpr int kCastlingKeys = 16;
constexpr int kEnPassantFileKeys = 8;
constexpr int kKeyCount = kPieceSquareKeys + 1 + kCastlingKeys + kEnPassantFileKeys;
constexpr std::uint64_t kSeed = 0x51756F7276616E65ULL;  // "Quorvane"

consteval std::array<std::uint64_t, kKeyCount> makeKeys() {
    std::array<std::uint64_t, kKeyCount> keys{};
    std::uint64_t state = kSeed;
    for (auto& key : keys)
        key = splitMix(state);
    return keys;
}

inline constexpr std::array<std::uint64_t, kKeyCount> kKeys = makeKeys();

constexpr std::uint64_t pieceOn(Piece piece, Square square) {
    return kKeys[index(piece) * kSquareCount + square];
}
constexpr std::uint64_t blackToMove() {
    return kKeys[kPieceSquareKeys];
}
constexpr std::uint64_t castling(int rights) {
    return kKeys[kPieceSquareKeys + 1 + rights];
}
constexpr std::uint64_t enPassantFile(int file) {
    return kKeys[kPieceSquareKeys + 1 + kCastlingKeys + file];
}

}  // namespace quorvane::chess::zobrist
