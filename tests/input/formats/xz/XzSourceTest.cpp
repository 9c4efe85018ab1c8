// The xz source decoding blocks on several threads against the same source on one thread: the
// text, and where a cut or damaged file stops it, are the same for blocks that hold their sizes
// (as the threaded xz writes them), blocks that do not, both in one stream, and streams joined.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "input/ChunkBuffer.h"
#include "input/MemorySource.h"
#include "input/formats/xz/XzSource.h"
#include "support/SourceText.h"
#include "support/XzLayouts.h"

namespace quorvane {
namespace {

using testing::XzLayout;
using testing::xzLayouts;

using testing::Decoded;

Decoded decodeOn(unsigned threads, const std::string& bytes, std::size_t capacity = 65536) {
    XzSource source(std::make_unique<MemorySource>(bytes), LzmaContainer::Xz, threads);
    Decoded decoded;
    decoded.text = testing::readAll(source, capacity, decoded.last);
    return decoded;
}

class XzSourceThreads : public ::testing::TestWithParam<XzLayout> {};

TEST_P(XzSourceThreads, AWholeFileGivesItsText) {
    const std::string bytes = GetParam().write();
    const std::string expected = decodeOn(1, bytes).text;
    for (const unsigned threads : {2U, 4U, 8U}) {
        for (const std::size_t capacity : {std::size_t{4096}, kChunkSize}) {
            const Decoded decoded = decodeOn(threads, bytes, capacity);
            EXPECT_EQ(decoded.last, ReadResult::End) << threads << " threads";
            EXPECT_TRUE(decoded.text == expected) << threads << " threads, reads of " << capacity;
        }
    }
}

// Cuts everywhere, many of them in the index and footer at the end.
TEST_P(XzSourceThreads, ACutFileStopsWhereOneThreadStops) {
    const std::string bytes = GetParam().write();
    std::vector<std::size_t> cuts;
    for (std::size_t i = 1; i < 40; ++i)
        cuts.push_back(bytes.size() * i / 40);
    for (std::size_t back = 1; back <= 40; back += 3)
        cuts.push_back(bytes.size() - back);
    for (const std::size_t cut : cuts) {
        const std::string cutBytes = bytes.substr(0, cut);
        EXPECT_EQ(decodeOn(4, cutBytes), decodeOn(1, cutBytes)) << "cut at " << cut;
    }
}

// A byte changed in a header, in the compressed data, in a check, in the index or the footer.
TEST_P(XzSourceThreads, ADamagedFileStopsWhereOneThreadStops) {
    const std::string bytes = GetParam().write();
    std::vector<std::size_t> places = {0, 6, 12, 13, 20, 40};
    for (std::size_t i = 1; i < 30; ++i)
        places.push_back(bytes.size() * i / 30 + i);
    for (std::size_t back = 1; back <= 40; back += 4)
        places.push_back(bytes.size() - back);
    for (const std::size_t place : places) {
        std::string damaged = bytes;
        damaged[place] = static_cast<char>(damaged[place] ^ 0x5a);
        EXPECT_EQ(decodeOn(4, damaged), decodeOn(1, damaged)) << "byte " << place << " changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, XzSourceThreads, ::testing::ValuesIn(xzLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane
