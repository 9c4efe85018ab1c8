// Every instruction set must classify exactly like the definition: each byte of a block is in
// the masks of its kind, wherever in the block it stands, and in no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pgn/fast/BlockClassifier.h"

namespace quorvane {
namespace {

// The closing brace is absent because it has a mask of its own, while the double quote stands here
// and in the next set, so it sets a bit in two masks.
constexpr std::string_view kStructural = "{();\"[]-*%";
constexpr std::string_view kQuoteOrBackslash = "\"\\";

// The plain byte by byte reference for the tests. It only ever sets bits, so it relies on a new
// BlockMasks starting with all masks at zero.
BlockMasks expectedMasks(const unsigned char* block) {
    BlockMasks masks;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        const char c = static_cast<char>(block[i]);
        // Byte i maps to bit i, so a quote at index 5 gives 0x20. The 1 must be 64 bits wide,
        // since shifting an int that far would be undefined.
        const std::uint64_t bit = std::uint64_t{1} << i;
        // The length of a string_view leaves out the terminator, so a zero byte in the block is
        // not found here.
        if (kStructural.find(c) != std::string_view::npos) masks.structural |= bit;
        if (kQuoteOrBackslash.find(c) != std::string_view::npos) masks.quoteOrBackslash |= bit;
        if (c == '}') masks.braceClose |= bit;
    }
    return masks;
}

// Blocks in memory aligned as the scan window aligns them.
struct AlignedBlocks {
    // The extra block leaves room to move the start forward to an aligned address and still have
    // `count` whole blocks after it.
    explicit AlignedBlocks(std::size_t count) : storage((count + 1) * kBlockSize) {
        const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
        // With blocks of 64 bytes and an address 16 past a boundary, this skips 48. The outer
        // remainder turns a skip of 64 into 0 when the address is aligned already.
        data = storage.data() + (kBlockSize - address % kBlockSize) % kBlockSize;
    }
    std::vector<unsigned char> storage;
    // Points into `storage`. Moving the struct keeps that buffer and the pointer valid; a copy
    // would still point into the original's buffer.
    unsigned char* data;
};

// Every byte value once, then random blocks that lean towards the bytes of the masks.
AlignedBlocks testBlocks() {
    constexpr std::size_t kRandomBlocks = 200;
    // The first four blocks, of 64 bytes each, hold the 256 byte values.
    AlignedBlocks blocks(4 + kRandomBlocks);
    for (std::size_t i = 0; i < 256; ++i)
        blocks.data[i] = static_cast<unsigned char>(i);
    // A fixed seed gives the same blocks on each run, so a failure can be repeated.
    std::mt19937 engine(7);
    const std::string_view special = "{}();\"\\[]-*%\n\r/ ";
    for (std::size_t i = 256; i < (4 + kRandomBlocks) * kBlockSize; ++i) {
        // One draw serves twice: its lowest bit chooses between a special byte and an arbitrary
        // one, and higher bits choose the value. A draw of 10 is even and takes entry 5, the
        // double quote.
        const std::uint32_t draw = engine();
        blocks.data[i] = draw % 2 == 0
                             ? static_cast<unsigned char>(special[(draw >> 1) % special.size()])
                             : static_cast<unsigned char>(draw >> 8);
    }
    return blocks;
}

class BlockClassifierLevels : public ::testing::TestWithParam<SimdLevel> {};

TEST_P(BlockClassifierLevels, MasksMatchTheDefinitionForEveryByteAndPosition) {
    const BlockClassifier classifier(GetParam());
    // The constructor may replace a level with another, so without this check the test could pass
    // while exercising the wrong instruction set.
    ASSERT_EQ(classifier.level(), GetParam());
    const AlignedBlocks blocks = testBlocks();
    // Takes off the spare block that AlignedBlocks adds for alignment.
    const std::size_t count = blocks.storage.size() / kBlockSize - 1;
    std::vector<BlockMasks> masks(count);
    classifier.classify(reinterpret_cast<const char*>(blocks.data), count, masks.data());
    for (std::size_t b = 0; b < count; ++b) {
        const BlockMasks expected = expectedMasks(blocks.data + b * kBlockSize);
        EXPECT_EQ(masks[b].structural, expected.structural) << "block " << b;
        EXPECT_EQ(masks[b].quoteOrBackslash, expected.quoteOrBackslash) << "block " << b;
        EXPECT_EQ(masks[b].braceClose, expected.braceClose) << "block " << b;
    }
}

TEST_P(BlockClassifierLevels, CountsLineFeedsOfAnyLengthAtAnyAlignment) {
    const BlockClassifier classifier(GetParam());
    std::mt19937 engine(11);
    std::string bytes(300, ' ');
    // Line feeds are made far more frequent than chance, while the other bytes stay arbitrary.
    for (char& c : bytes)
        c = engine() % 3 == 0 ? '\n' : static_cast<char>(engine());
    // Forty consecutive starts cover every alignment within 32 bytes. Sizes begin at 0, and since
    // their step of 7 shares no factor with 32, they leave every possible remainder for a loop
    // that works in such blocks.
    for (std::size_t from = 0; from < 40; ++from) {
        for (std::size_t size = 0; from + size <= bytes.size(); size += 7) {
            const auto expected = static_cast<std::uint64_t>(
                std::count(bytes.begin() + static_cast<long>(from),
                           bytes.begin() + static_cast<long>(from + size), '\n'));
            ASSERT_EQ(classifier.countLineFeeds(bytes.data() + from, size), expected)
                << "from " << from << ", " << size << " bytes";
        }
    }
}

// Only levels this machine supports are run, each named after itself.
INSTANTIATE_TEST_SUITE_P(Supported, BlockClassifierLevels,
                         ::testing::ValuesIn(supportedSimdLevels()),
                         [](const ::testing::TestParamInfo<SimdLevel>& info) {
                             return std::string(nameOf(info.param));
                         });

TEST(BlockClassifier, ScalarAndSse2AreAlwaysThereOnX86And64Bit) {
    EXPECT_TRUE(isSupported(SimdLevel::Scalar));
#if defined(__x86_64__)
    // SSE2 belongs to the x86-64 baseline, so the best level there is at least that.
    EXPECT_TRUE(isSupported(SimdLevel::Sse2));
    EXPECT_NE(bestSimdLevel(), SimdLevel::Scalar);
#else
    EXPECT_EQ(bestSimdLevel(), SimdLevel::Scalar);
#endif
    // The list must run from the plainest level to the best one.
    EXPECT_EQ(supportedSimdLevels().front(), SimdLevel::Scalar);
    EXPECT_EQ(supportedSimdLevels().back(), bestSimdLevel());
}

TEST(BlockClassifier, AnUnsupportedLevelFallsBackToTheBestOne) {
    for (const SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2}) {
        const BlockClassifier classifier(level);
        // Holds on any machine: a supported level is kept, and an unsupported one, such as Avx2 on
        // a processor without it, becomes the best available.
        EXPECT_EQ(classifier.level(), isSupported(level) ? level : bestSimdLevel());
    }
}

}  // namespace
}  // namespace quorvane
