// Classifies blocks with scalar, SSE2 or AVX2 kernels.
#include "pgn/fast/BlockClassifier.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
// Guards the vector kernels, their cases in isSupported and their rows in kKernels alike, so that
// all of them are present or absent together.
#define QUORVANE_X86_64 1
#include <immintrin.h>
#endif

namespace quorvane {

namespace {

// The bytes that may change the fast reader's state (BlockMasks::structural). Every path
// builds its test from this one list.
constexpr std::array<char, 10> kStructuralBytes = {'{', '(', ')', ';', '"',
                                                   '[', ']', '-', '*', '%'};

// Which byte goes to which mask, for the scalar path.
constexpr std::uint8_t kStructural = 1;
constexpr std::uint8_t kQuoteOrBackslash = 2;
constexpr std::uint8_t kBraceClose = 4;

// Built at compile time. Entries are combined with |= because a byte can belong to two masks: the
// double quote is both structural and a string byte, so its entry is 1 | 2 = 3. The casts to
// unsigned char keep the index from going negative where char is signed.
constexpr std::array<std::uint8_t, 256> kMaskTable = [] {
    std::array<std::uint8_t, 256> table{};
    for (const char c : kStructuralBytes)
        table[static_cast<unsigned char>(c)] |= kStructural;
    for (unsigned char c : {'"', '\\'})
        table[c] |= kQuoteOrBackslash;
    table[static_cast<unsigned char>('}')] |= kBraceClose;
    return table;
}();

void classifyScalar(const char* blocks, std::size_t count, BlockMasks* masks) {
    for (std::size_t b = 0; b < count; ++b) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(blocks + b * kBlockSize);
        BlockMasks block;
        for (std::size_t i = 0; i < kBlockSize; ++i) {
            const std::uint8_t classes = kMaskTable[bytes[i]];
            if (classes == 0) continue;
            // The one must be 64 bits wide, since i runs up to 63.
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (classes & kStructural) block.structural |= bit;
            if (classes & kQuoteOrBackslash) block.quoteOrBackslash |= bit;
            if (classes & kBraceClose) block.braceClose |= bit;
        }
        masks[b] = block;
    }
}

std::uint64_t countLineFeedsScalar(const char* bytes, std::size_t size) {
    std::uint64_t count = 0;
    // Each search starts one past the line feed just found. When that one was the last byte, the
    // remaining length is 0 and memchr returns null, which also covers an empty input.
    for (const char* end = bytes + size;
         (bytes = static_cast<const char*>(
              std::memchr(bytes, '\n', static_cast<std::size_t>(end - bytes)))) != nullptr;
         ++bytes) {
        ++count;
    }
    return count;
}

#ifdef QUORVANE_X86_64

// SSE2 is part of every x86-64 processor, so this path needs no target attribute.
std::uint64_t sse2Mask(__m128i bytes, __m128i c) {
    // Only the low 16 bits can be set, bit i for byte i; the 64-bit return type lets the caller
    // shift them by up to 48.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, c)));
}

// The loads below are aligned ones, so blocks must start on a 16-byte boundary. Gives the same
// masks as classifyScalar.
void classifySse2(const char* blocks, std::size_t count, BlockMasks* masks) {
    __m128i structuralBytes[kStructuralBytes.size()];
    for (std::size_t i = 0; i < kStructuralBytes.size(); ++i)
        structuralBytes[i] = _mm_set1_epi8(kStructuralBytes[i]);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i braceClose = _mm_set1_epi8('}');
    for (std::size_t b = 0; b < count; ++b) {
        BlockMasks block;
        // Four vectors of 16 bytes make one block. Byte 5 of part 2 is byte 37 of the block, and
        // the shift by 32 moves its bit from 5 to 37.
        for (std::size_t part = 0; part < 4; ++part) {
            const __m128i v = _mm_load_si128(
                reinterpret_cast<const __m128i*>(blocks + b * kBlockSize + part * 16));
            const __m128i isQuote = _mm_cmpeq_epi8(v, quote);
            __m128i structural = _mm_setzero_si128();
            for (const __m128i& wanted : structuralBytes)
                structural = _mm_or_si128(structural, _mm_cmpeq_epi8(v, wanted));
            const unsigned shift = static_cast<unsigned>(part * 16);
            // Widened before the shift, because shifting a 32-bit value by 32 or 48 is undefined.
            block.structural |=
                std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(structural))} << shift;
            block.quoteOrBackslash |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(
                                          _mm_or_si128(isQuote, _mm_cmpeq_epi8(v, backslash))))}
                                      << shift;
            block.braceClose |= sse2Mask(v, braceClose) << shift;
        }
        masks[b] = block;
    }
}

// Takes any start address, hence the unaligned loads. The scalar loop counts the tail of fewer
// than 16 bytes: of 37 bytes, 32 go through vectors and 5 through the tail.
std::uint64_t countLineFeedsSse2(const char* bytes, std::size_t size) {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        count += static_cast<std::uint64_t>(std::popcount(
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)))));
    }
    return count + countLineFeedsScalar(bytes + i, size - i);
}

// The structural bytes by their two nibbles: each high nibble that occurs in the list gets a
// bit of its own in the high table, and the low table holds, for each low nibble, the bits of
// the high nibbles it is listed with; a byte is structural when its two entries share a bit.
struct NibbleTables {
    std::array<char, 32> low{};  // both 128-bit lanes alike, for the shuffle
    std::array<char, 32> high{};
};

// The list has four high nibbles, which get their bits in order of appearance: 7 gets 1, 2 gets 2,
// 3 gets 4 and 5 gets 8. Low nibble B occurs with 7, 3 and 5, so its entry is 1 | 4 | 8 = 13. With
// a bit for each high nibble the test is exact and needs no second comparison.
constexpr NibbleTables kStructuralNibbles = [] {
    NibbleTables tables;
    std::array<int, 16> bitOfHigh{};
    int bits = 0;
    for (const char c : kStructuralBytes) {
        const auto byte = static_cast<unsigned char>(c);
        const unsigned high = byte >> 4;
        const unsigned low = byte & 0xF;
        // A zero entry means this high nibble has not been met yet. Should the list ever need more
        // than eight bits, the throw below is reached during constant evaluation and the build
        // stops.
        if (bitOfHigh[high] == 0) bitOfHigh[high] = 1 << bits++;
        for (const unsigned lane : {0U, 16U}) {
            tables.high[lane + high] = static_cast<char>(bitOfHigh[high]);
            tables.low[lane + low] = static_cast<char>(tables.low[lane + low] | bitOfHigh[high]);
        }
    }
    // One bit per high nibble in a byte-wide entry.
    if (bits > 8) throw "more high nibbles than bits";
    return tables;
}();

// The attribute lets this one function use AVX2 while the rest of the file is built for the
// baseline, so it may be called only where isSupported(SimdLevel::Avx2) holds. The loads need
// blocks aligned to 32 bytes.
__attribute__((target("avx2"))) void classifyAvx2(const char* blocks, std::size_t count,
                                                  BlockMasks* masks) {
    const __m256i lowTable =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kStructuralNibbles.low.data()));
    const __m256i highTable =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kStructuralNibbles.high.data()));
    const __m256i lowNibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i braceClose = _mm256_set1_epi8('}');
    for (std::size_t b = 0; b < count; ++b) {
        BlockMasks block;
        for (std::size_t half = 0; half < 2; ++half) {
            const __m256i v = _mm256_load_si256(
                reinterpret_cast<const __m256i*>(blocks + b * kBlockSize + half * 32));
            // The shuffle gives 0 for an index byte whose top bit is set, so both indexes are
            // first reduced to 0..15.
            const __m256i low = _mm256_and_si256(v, lowNibble);
            // There is no shift for single bytes. The 16-bit shift brings in bits of the
            // neighbouring byte, and the mask removes them.
            const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), lowNibble);
            // For '[' (0x5B) the entries are 13 and 8, which share bit 8. For '+' (0x2B) they are
            // 13 and 2, which share none, although both nibbles occur in the list.
            const __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(lowTable, low),
                                                     _mm256_shuffle_epi8(highTable, high));
            const unsigned shift = static_cast<unsigned>(half * 32);
            const auto notStructural =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, zero)));
            // Inverted while still 32 bits wide; inverting after widening would also set the upper
            // 32 bits and mark bytes of the other half.
            block.structural |= std::uint64_t{~notStructural} << shift;
            const __m256i quoteOrBackslash =
                _mm256_or_si256(_mm256_cmpeq_epi8(v, quote), _mm256_cmpeq_epi8(v, backslash));
            // The move mask is a signed int whose bit 31 stands for byte 31. Without the cast to
            // unsigned, widening would spread that bit over the upper half.
            block.quoteOrBackslash |=
                std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(quoteOrBackslash))}
                << shift;
            block.braceClose |= std::uint64_t{static_cast<std::uint32_t>(
                                    _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, braceClose)))}
                                << shift;
        }
        masks[b] = block;
    }
}

// Hands its tail down the levels: of 60 bytes, 32 are counted here, 16 by the SSE2 loop and 12 by
// the scalar one.
__attribute__((target("avx2,popcnt"))) std::uint64_t countLineFeedsAvx2(const char* bytes,
                                                                        std::size_t size) {
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
        count += static_cast<std::uint64_t>(_mm_popcnt_u32(
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lineFeed)))));
    }
    return count + countLineFeedsSse2(bytes + i, size - i);
}

#endif  // QUORVANE_X86_64

}  // namespace

bool isSupported(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar:
            return true;
#ifdef QUORVANE_X86_64
        case SimdLevel::Sse2:
            return true;
        case SimdLevel::Avx2:
            // Both features are required, because countLineFeedsAvx2 is compiled for popcnt as
            // well as AVX2.
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
        case SimdLevel::Sse2:
        case SimdLevel::Avx2:
            return false;
#endif
    }
    return false;
}

// Tries the widest level first; the scalar kernels need no test, so there is always a result.
SimdLevel bestSimdLevel() {
    for (SimdLevel level : {SimdLevel::Avx2, SimdLevel::Sse2}) {
        if (isSupported(level)) return level;
    }
    return SimdLevel::Scalar;
}

std::vector<SimdLevel> supportedSimdLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (isSupported(level)) levels.push_back(level);
    }
    return levels;
}

const char* nameOf(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar:
            return "scalar";
        case SimdLevel::Sse2:
            return "SSE2";
        case SimdLevel::Avx2:
            return "AVX2";
    }
    return "?";
}

namespace {

// The kernels of each instruction set, in the order of SimdLevel.
struct Kernels {
    // The signatures must match ClassifyFunction and CountFunction, which the constructor fills
    // from here.
    void (*classify)(const char*, std::size_t, BlockMasks*);
    std::uint64_t (*countLineFeeds)(const char*, std::size_t);
};

// Indexed by the value of SimdLevel, so a new level needs its row at the same position. Elsewhere
// than on x86-64 only row 0 exists, and isSupported keeps the other levels from being used as an
// index.
constexpr Kernels kKernels[] = {
    {classifyScalar, countLineFeedsScalar},
#ifdef QUORVANE_X86_64
    {classifySse2, countLineFeedsSse2},
    {classifyAvx2, countLineFeedsAvx2},
#endif
};

}  // namespace

// Members are initialised in the order of their declaration, so level_ must stay declared before
// the two pointers that are looked up with it. A request for Avx2 on an x86-64 processor without
// it ends up as Sse2.
BlockClassifier::BlockClassifier(SimdLevel level)
    : level_(isSupported(level) ? level : bestSimdLevel()),
      classify_(kKernels[static_cast<std::size_t>(level_)].classify),
      countLineFeeds_(kKernels[static_cast<std::size_t>(level_)].countLineFeeds) {}

}  // namespace quorvane
