// A stream's text copied as it is read: every read, front to back and at any offset, on one
// thread or several, gives the text; the copy serves positional reads only once the reads
// have reached the end; wherever it cannot be made, the stream serves every read.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "input/MemorySource.h"
#include "input/RandomAccessInput.h"
#include "input/spool/SpooledText.h"
#include "support/ChildCheck.h"
#include "support/FailingSource.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::FailingSource;
using testing::numberedLines;
using testing::readAll;
using testing::readRange;
using testing::TempDir;

// Ranges that start and end anywhere, across frame ends too.
void expectEveryRangeReads(ByteSource& source, const std::string& text, std::uint32_t seed) {
    std::mt19937 engine(seed);
    for (int i = 0; i < 200 && !text.empty(); ++i) {
        const std::size_t offset = engine() % text.size();
        const std::size_t size = 1 + engine() % std::min<std::size_t>(text.size() - offset, 5000);
        ASSERT_EQ(readRange(source, offset, size), text.substr(offset, size)) << "at " << offset;
    }
    char byte = 0;
    std::size_t count = 0;
    EXPECT_EQ(source.readAt(text.size(), &byte, 1, count), ReadResult::End);
}

TEST(SpooledText, ReadToItsEndItIsReadFromItsCopyAnywhereAndOnSeveralThreads) {
    // Texts shorter than a chunk, of a chunk, and of several with a part of one after them.
    for (const std::size_t lines : {std::size_t{10}, std::size_t{99999}, std::size_t{300000}}) {
        const std::string text = numberedLines(0, lines - 1);
        for (const std::size_t readSize : {std::size_t{7}, kSpooledTextChunk, std::size_t{65536}}) {
            if (readSize == 7 && text.size() > 1000000) continue;  // slow, and shown below
            TempDir folder;
            SpooledText source(std::make_unique<MemorySource>(text), folder.path().string());
            EXPECT_EQ(readRange(source, 10, 20), text.substr(10, 20)) << "before the copy";
            ReadResult last = ReadResult::Data;
            ASSERT_EQ(readAll(source, readSize, last), text);
            EXPECT_EQ(last, ReadResult::End);
            ASSERT_TRUE(source.isSpooled()) << text.size() << " bytes";
            EXPECT_TRUE(readsAtInParallel(source));
            EXPECT_TRUE(readsAgainCheaply(source));
            expectEveryRangeReads(source, text, static_cast<std::uint32_t>(lines));

            std::vector<std::string> quarters(4);
            std::vector<std::thread> readers;
            const std::size_t quarter = text.size() / 4 + 1;
            for (std::size_t q = 0; q < 4; ++q) {
                readers.emplace_back([&, q] {
                    const std::size_t from = std::min(q * quarter, text.size());
                    quarters[q] = readRange(source, from, std::min(quarter, text.size() - from));
                });
            }
            for (std::thread& reader : readers)
                reader.join();
            EXPECT_EQ(quarters[0] + quarters[1] + quarters[2] + quarters[3], text);
        }
    }
}

// Reads that stop before the end, fail, or find nothing, a text larger than the copy's room,
// and no temporary file leave the stream to serve every read.
TEST(SpooledText, WithoutTheWholeTextTheStreamServesEveryRead) {
    const std::string text = numberedLines(0, 9999);
    TempDir folder;
    {
        SpooledText source(std::make_unique<MemorySource>(text), folder.path().string());
        char buffer[5000];
        std::size_t count = 0;
        ASSERT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::Data);
        EXPECT_FALSE(source.isSpooled()) << "the reads stopped part way";
        expectEveryRangeReads(source, text, 1);
    }
    {
        SpooledText source(std::make_unique<FailingSource>(text, 30000), folder.path().string());
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, 4096, last), text.substr(0, 30000));
        EXPECT_EQ(last, ReadResult::Error);
        EXPECT_FALSE(source.isSpooled()) << "a failed read";
        expectEveryRangeReads(source, text, 2);
    }
    {
        SpooledText source(std::make_unique<MemorySource>(""), folder.path().string());
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, 4096, last), "");
        EXPECT_EQ(last, ReadResult::End);
        EXPECT_FALSE(source.isSpooled()) << "no text";
    }
    {
        SpooledText source(std::make_unique<MemorySource>(text), folder.path().string(),
                           text.size() - 1);
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, 4096, last), text);
        EXPECT_EQ(last, ReadResult::End);
        EXPECT_FALSE(source.isSpooled()) << "a text larger than the room for it";
        expectEveryRangeReads(source, text, 4);
    }
    {
        SpooledText source(std::make_unique<MemorySource>(text), folder.file("not-there"));
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, 4096, last), text);
        EXPECT_FALSE(source.isSpooled()) << "no temporary file";
        expectEveryRangeReads(source, text, 3);
    }
}

// RLIMIT_FSIZE stands in for a full temporary folder, in a child process of its own: the
// copy is given up and every read still gives the text.
TEST(SpooledText, AFullTemporaryFolderLeavesTheStreamToServeTheReads) {
    TempDir folder;
    const testing::ChildEnd end = testing::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20000, 20000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const std::string text = numberedLines(0, 99999);
        SpooledText source(std::make_unique<MemorySource>(text), folder.path().string());
        ReadResult last = ReadResult::Data;
        if (readAll(source, 65536, last) != text || last != ReadResult::End) return 1;
        if (source.isSpooled()) return 1;
        return readRange(source, 500000, 1000) == text.substr(500000, 1000) ? 0 : 1;
    });
    EXPECT_EQ(end.exitStatus, 0) << "1: wrong bytes or copied anyway, 2: no limit";
}

}  // namespace
}  // namespace quorvane
