// Finding the blocks of a bzip2 file at any bit, and decoding each on its own: every block of
// one stream and of several, the text they decode to, and every way a file fails to be a
// chain of streams (for which the file is left to the reader of the stream).
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/formats/bzip2/Bzip2BlockCodec.h"
#include "input/formats/bzip2/Bzip2Blocks.h"
#include "input/formats/bzip2/Bzip2Text.h"
#include "support/Compression.h"
#include "support/RandomPgnText.h"

namespace quorvane {
namespace {

using testing::bzip2CompressInBlocks;

// About 1.2 MB of games: twelve blocks of 100 kB, two of 900 kB.
std::string sampleText() {
    testing::RandomPgnText generator(21);
    std::string text;
    while (text.size() < 1200000)
        text += generator.goodGame("C42");
    return text;
}

std::optional<std::vector<Bzip2Block>> blocksOf(const std::string& bytes) {
    MemorySource source(bytes);
    return findBzip2Blocks(source);
}

// The text of every block, each decoded alone, one after the other.
std::string decodedBlockByBlock(const std::string& bytes, const std::vector<Bzip2Block>& blocks) {
    MemorySource source(bytes);
    Bzip2BlockCodec codec(blocks);
    std::string text;
    std::vector<char> scratch;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::optional<std::uint64_t> size = codec.countDecodedBytes(source, i, scratch);
        if (!size) return "block " + std::to_string(i) + " does not decode";
        std::string block(static_cast<std::size_t>(*size), '\0');
        std::size_t decoded = 0;
        if (!codec.decodeFrame(source, i, block.data(), block.size(), decoded) ||
            decoded != block.size()) {
            return "block " + std::to_string(i) + " decodes otherwise into its size";
        }
        text += block;
    }
    return text;
}

TEST(Bzip2Blocks, EveryBlockOfEveryStreamIsFoundAndDecodesAlone) {
    const std::string text = sampleText();
    const struct {
        const char* name;
        std::vector<std::size_t> pieces;
        int blockSize;
        std::size_t blocks;
        // Whether the blocks' reads take every byte of the file: all but an empty stream's.
        bool readsEveryByte;
    } cases[] = {
        {"one stream of 100 kB blocks", {}, 1, 12, true},
        {"one stream of 900 kB blocks", {}, 9, 2, true},
        {"streams as pbzip2 writes them", {100000, 100000, 100000}, 9, 4, true},
        {"streams of several blocks", {250000, 1}, 1, 3 + 1 + 10, true},
        {"an empty stream between", {300000, 0}, 1, 3 + 9, false},
    };
    for (const auto& test : cases) {
        const std::string bytes = bzip2CompressInBlocks(text, test.pieces, test.blockSize);
        const std::optional<std::vector<Bzip2Block>> blocks = blocksOf(bytes);
        ASSERT_TRUE(blocks) << test.name;
        EXPECT_EQ(blocks->size(), test.blocks) << test.name;
        EXPECT_EQ(decodedBlockByBlock(bytes, *blocks), text) << test.name;
        std::uint64_t read = 0;
        for (std::size_t i = 0; i < blocks->size(); ++i) {
            read += (*blocks)[i].readTo - (*blocks)[i].readFrom;
            if (i > 0) {
                EXPECT_LE((*blocks)[i - 1].readTo, (*blocks)[i].readFrom) << test.name;
            }
        }
        EXPECT_EQ(read == bytes.size(), test.readsEveryByte) << test.name;
    }
}

// Within a stream each block ends where the next begins, at bits that are not on a byte.
TEST(Bzip2Blocks, BlocksFollowEachOtherAtAnyBit) {
    const std::string bytes = bzip2CompressInBlocks(sampleText(), {}, 1);
    const std::optional<std::vector<Bzip2Block>> blocks = blocksOf(bytes);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(blocks->front().startBit, 32U);
    bool offAByte = false;
    for (std::size_t i = 1; i < blocks->size(); ++i) {
        EXPECT_EQ((*blocks)[i].startBit, (*blocks)[i - 1].endBit);
        offAByte = offAByte || (*blocks)[i].startBit % 8 != 0;
    }
    EXPECT_TRUE(offAByte);
}

TEST(Bzip2Blocks, WhatIsNotAChainOfStreamsIsLeftToTheStreamReader) {
    const std::string good = bzip2CompressInBlocks(sampleText(), {400000}, 1);
    std::string badCombinedCrc = good;
    badCombinedCrc[badCombinedCrc.size() - 2] ^= 0x01;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"plain text", "[White \"a\"]\n"},
        {"cut short", good.substr(0, good.size() - 3)},
        {"cut inside a block", good.substr(0, good.size() / 2)},
        {"other bytes after the last stream", good + "junk"},
        {"zero bytes after the last stream", good + std::string(8, '\0')},
        {"a header without its digit", "BZh" + good.substr(4)},
        {"a combined CRC that does not agree", badCombinedCrc},
    };
    for (const auto& test : cases)
        EXPECT_FALSE(blocksOf(test.bytes)) << test.name;
}

// A damaged block is found when it is decoded: the sizes cannot be learnt, and the text is
// then read as a stream.
TEST(Bzip2Blocks, ADamagedBlockDoesNotDecode) {
    std::string bytes = bzip2CompressInBlocks(sampleText(), {}, 1);
    bytes[bytes.size() / 2] ^= 0x20;
    const std::optional<std::vector<Bzip2Block>> blocks = blocksOf(bytes);
    ASSERT_TRUE(blocks);
    MemorySource source(bytes);
    FrameSizes sizes;
    EXPECT_FALSE(bzip2Blocks(source, 4, sizes));
}

TEST(Bzip2Blocks, OneBlockIsReadAsAStream) {
    const std::string bytes = bzip2CompressInBlocks("[White \"a\"]\n", {}, 9);
    ASSERT_TRUE(blocksOf(bytes));
    MemorySource source(bytes);
    FrameSizes sizes;
    EXPECT_FALSE(bzip2Blocks(source, 4, sizes));
}

}  // namespace
}  // namespace quorvane
