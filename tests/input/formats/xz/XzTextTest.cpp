// The text of an xz file read block by block, each block decoded alone at the offsets its
// stream's index gives, against the one-thread decoder of the stream: the text, positional
// reads, and where a cut or damaged file stops, for blocks with and without their sizes in
// their headers, streams joined with padding between them, and a file of one block.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/ProgressSource.h"
#include "input/RandomAccessInput.h"
#include "input/ReadAheadSource.h"
#include "input/formats/xz/XzBlocks.h"
#include "input/formats/xz/XzSource.h"
#include "input/formats/xz/XzText.h"
#include "support/Compression.h"
#include "support/ReadAtOnceSource.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"
#include "support/XzLayouts.h"

namespace quorvane {
namespace {

using testing::xzBlocksCompress;

using testing::xzBlockPieces;
using testing::xzGamesText;
using testing::XzLayout;
using testing::xzLayouts;

using testing::Decoded;

Decoded readWhole(ByteSource& source) {
    Decoded decoded;
    decoded.text = testing::readAll(source, 65536, decoded.last);
    return decoded;
}

Decoded byOneThread(const std::string& bytes) {
    XzSource source(std::make_unique<MemorySource>(bytes), LzmaContainer::Xz, 1);
    return readWhole(source);
}

// The text as the program reads an xz file: block by block where it can, else through a
// read-ahead of the stream.
struct ProgramReading {
    explicit ProgramReading(const std::string& bytes)
        : memory(bytes),
          text(xzText(std::make_unique<ProgressSource>(
              std::make_unique<testing::ReadAtOnceSource>(memory)))) {}

    Decoded read() {
        if (readsAtInParallel(*text)) return readWhole(*text);
        ReadAheadSource readAhead(std::move(text));
        return readWhole(readAhead);
    }

    MemorySource memory;
    std::unique_ptr<ByteSource> text;
};

class XzText : public ::testing::TestWithParam<XzLayout> {};

TEST_P(XzText, AWholeFileGivesItsTextFrontToBackAndAtAnyOffset) {
    const std::string bytes = GetParam().write();
    ProgramReading reading(bytes);
    EXPECT_EQ(readsAtInParallel(*reading.text), GetParam().byBlocks);
    if (GetParam().byBlocks) {
        const std::string& text = byOneThread(bytes).text;
        for (std::size_t offset = 0; offset < text.size(); offset += 7919) {
            char piece[100];
            std::size_t count = 0;
            ASSERT_EQ(reading.text->readAt(offset, piece, sizeof piece, count), ReadResult::Data);
            EXPECT_EQ(std::string(piece, count), text.substr(offset, count)) << offset;
        }
    }
    EXPECT_EQ(reading.read(), byOneThread(bytes));
}

// Cuts everywhere, many of them in the index and footer at the end.
TEST_P(XzText, ACutFileStopsWhereOneThreadStops) {
    const std::string bytes = GetParam().write();
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < 30; ++i)
        cuts.push_back(bytes.size() * i / 30);
    for (std::size_t back = 1; back <= 40; back += 3)
        cuts.push_back(bytes.size() - back);
    for (const std::size_t cut : cuts) {
        const std::string cutBytes = bytes.substr(0, cut);
        EXPECT_EQ(ProgramReading(cutBytes).read(), byOneThread(cutBytes)) << "cut at " << cut;
    }
}

// A byte changed in a header, in the compressed data, in a check, in the index or the footer:
// a damaged block is found by its decoder, a damaged index makes the file a stream.
TEST_P(XzText, ADamagedFileStopsWhereOneThreadStops) {
    const std::string bytes = GetParam().write();
    std::vector<std::size_t> places = {0, 6, 12, 13, 20, 40};
    for (std::size_t i = 1; i < 30; ++i)
        places.push_back(bytes.size() * i / 30 + i);
    for (std::size_t back = 1; back <= 40; back += 4)
        places.push_back(bytes.size() - back);
    for (const std::size_t place : places) {
        std::string damaged = bytes;
        damaged[place] = static_cast<char>(damaged[place] ^ 0x5a);
        EXPECT_EQ(ProgramReading(damaged).read(), byOneThread(damaged))
            << "byte " << place << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, XzText, ::testing::ValuesIn(xzLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

// No read asks for an empty block's text, yet damage in it stops the one-thread decoder: each
// byte of an empty first block changed in turn.
TEST(XzText, DamageInAnEmptyBlockStopsWhereOneThreadStops) {
    std::vector<std::size_t> pieces = xzBlockPieces(xzGamesText().size() / 4);
    pieces.insert(pieces.begin(), 0);
    const std::string bytes =
        xzBlocksCompress(xzGamesText().substr(0, xzGamesText().size() / 4), pieces, {true, false});
    MemorySource source(bytes);
    const auto blocks = findXzBlocks(source);
    ASSERT_TRUE(blocks && blocks->size() > 2 && (*blocks)[0].decodedSize == 0);
    for (std::uint64_t place = (*blocks)[0].offset; place < (*blocks)[1].offset; ++place) {
        std::string damaged = bytes;
        damaged[place] = static_cast<char>(damaged[place] ^ 0x20);
        EXPECT_EQ(ProgramReading(damaged).read(), byOneThread(damaged))
            << "byte " << place << " changed";
    }
}

// Every byte of the file lies in one block's span, so that reading the blocks counts the
// whole file; and what is not a sound chain of streams gives no blocks.
TEST(XzBlocks, TheSpansCoverTheFileAndOnlySoundChainsGiveBlocks) {
    const std::string bytes = xzLayouts()[3].write();
    MemorySource source(bytes);
    const auto blocks = findXzBlocks(source);
    ASSERT_TRUE(blocks);
    std::uint64_t covered = 0;
    for (const XzBlock& block : *blocks) {
        EXPECT_EQ(block.spanStart, covered);
        EXPECT_LE(block.spanStart, block.offset);
        EXPECT_LE(block.offset + block.totalSize, block.spanEnd);
        covered = block.spanEnd;
    }
    EXPECT_EQ(covered, bytes.size());
    for (const std::string& unsound :
         {bytes + "x", bytes + std::string(3, '\0'), "abcd" + bytes, bytes.substr(4)}) {
        MemorySource other(unsound);
        EXPECT_FALSE(findXzBlocks(other)) << unsound.size();
    }
}

}  // namespace
}  // namespace quorvane
