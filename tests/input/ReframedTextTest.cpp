// A stream's text framed anew as it is read: every read, front to back and at any offset, on
// one thread or several, gives the text; the frames serve positional reads only once the
// reads have reached the end; wherever they cannot be made, the stream serves every read.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "input/MemorySource.h"
#include "input/ReframedText.h"
#include "support/ChildCheck.h"
#include "support/FailingSource.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::FailingSource;
using testing::numberedLines;
using testing::readAll;
using testing::TempDir;

// Asks again from where the last read stopped, since one readAt may give fewer bytes than wanted.
// The first result other than Data ends the loop, so a range cut short by the end or by an error
// comes back shorter and fails the caller's comparison.
std::string readRange(ByteSource& source, std::uint64_t offset, std::size_t size) {
    std::string text(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        std::size_t count = 0;
        if (source.readAt(offset + done, text.data() + done, size - done, count) !=
            ReadResult::Data)
            break;
        done += count;
    }
    text.resize(done);
    return text;
}

// Ranges that start and end anywhere, across frame ends too.
void expectEveryRangeReads(ByteSource& source, const std::string& text, std::uint32_t seed) {
    // A fixed seed draws the same ranges on every run, so a failure can be repeated.
    std::mt19937 engine(seed);
    // The check for an empty text keeps the modulo below from dividing by zero.
    for (int i = 0; i < 200 && !text.empty(); ++i) {
        const std::size_t offset = engine() % text.size();
        // Sizes run from 1 to 5000 but never past the end: at the last byte one byte remains,
        // engine() % 1 is 0 and the size is 1.
        const std::size_t size = 1 + engine() % std::min<std::size_t>(text.size() - offset, 5000);
        ASSERT_EQ(readRange(source, offset, size), text.substr(offset, size)) << "at " << offset;
    }
    char byte = 0;
    std::size_t count = 0;
    // Exactly at the end the answer must be End, neither an error nor Data with no bytes.
    EXPECT_EQ(source.readAt(text.size(), &byte, 1, count), ReadResult::End);
}

TEST(ReframedText, ReadToItsEndItIsReadByFramesAnywhereAndOnSeveralThreads) {
    const std::string text = numberedLines(0, 99999);
    // The last two sizes are the edges: a text that fills one frame exactly, and one that ends a
    // byte before its only frame is full.
    for (const std::size_t frameSize :
         {std::size_t{1000}, std::size_t{4096}, kReframedFrameSize, text.size(), text.size() + 1}) {
        // Reads of 7 bytes need many calls to fill a frame, while one read of 65536 can span 65
        // whole frames of 1000.
        for (const std::size_t readSize : {std::size_t{7}, std::size_t{65536}}) {
            TempDir folder;
            ReframedText source(std::make_unique<MemorySource>(text), folder.path().string(),
                                frameSize);
            // This read must not move the front-to-back position: readAll below still expects the
            // text from its first byte.
            EXPECT_EQ(readRange(source, 10, 20), text.substr(10, 20)) << "before the frames";
            ReadResult last = ReadResult::Data;
            ASSERT_EQ(readAll(source, readSize, last), text);
            EXPECT_EQ(last, ReadResult::End);
            ASSERT_TRUE(source.isReframed()) << "frames of " << frameSize;
            EXPECT_TRUE(source.readsAtInParallel());
            expectEveryRangeReads(source, text, static_cast<std::uint32_t>(frameSize));

            std::vector<std::string> quarters(4);
            std::vector<std::thread> readers;
            // Rounded up so that four quarters cover the whole text; the last is shorter. The text
            // must be long enough that 3 * quarter does not pass its end, or the subtraction in
            // the threads would wrap.
            const std::size_t quarter = text.size() / 4 + 1;
            for (std::size_t q = 0; q < 4; ++q) {
                // q is captured by value because the loop changes it while the threads run. Each
                // thread writes only its own element, so no lock is needed.
                readers.emplace_back([&, q] {
                    const std::size_t from = q * quarter;
                    quarters[q] = readRange(source, from, std::min(quarter, text.size() - from));
                });
            }
            for (std::thread& reader : readers)
                reader.join();
            EXPECT_EQ(quarters[0] + quarters[1] + quarters[2] + quarters[3], text);
        }
    }
}

// Reads that stop before the end, fail, or find nothing leave the stream to serve them all.
TEST(ReframedText, WithoutTheWholeTextTheStreamServesEveryRead) {
    const std::string text = numberedLines(0, 9999);
    TempDir folder;
    {
        // One read of up to 5000 bytes may cover several frames of 1000, yet without the end they
        // must not be used.
        ReframedText source(std::make_unique<MemorySource>(text), folder.path().string(), 1000);
        char buffer[5000];
        std::size_t count = 0;
        ASSERT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::Data);
        EXPECT_FALSE(source.isReframed()) << "the reads stopped part way";
        expectEveryRangeReads(source, text, 1);
    }
    {
        // The failure falls on a frame boundary, after 30 full frames. Only front-to-back reads
        // fail; positional ones still reach the whole text.
        ReframedText source(std::make_unique<FailingSource>(text, 30000), folder.path().string(),
                            1000);
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, 4096, last), text.substr(0, 30000));
        EXPECT_EQ(last, ReadResult::Error);
        EXPECT_FALSE(source.isReframed()) << "a failed read";
        expectEveryRangeReads(source, text, 2);
    }
    {
        ReframedText source(std::make_unique<MemorySource>(""), folder.path().string(), 1000);
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, 4096, last), "");
        EXPECT_EQ(last, ReadResult::End);
        EXPECT_FALSE(source.isReframed()) << "no text";
    }
    {
        // The folder was never created. That must not show as a read error, only as a source that
        // is not reframed.
        ReframedText source(std::make_unique<MemorySource>(text), folder.file("not-there"), 1000);
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, 4096, last), text);
        EXPECT_FALSE(source.isReframed()) << "no temporary file";
        expectEveryRangeReads(source, text, 3);
    }
}

// RLIMIT_FSIZE stands in for a full temporary folder, in a child process of its own: the
// frames are given up and every read still gives the text.
TEST(ReframedText, AFullTemporaryFolderLeavesTheStreamToServeTheReads) {
    TempDir folder;
    // The limit and the ignored signal hold for a whole process, so setting them here would affect
    // the other tests.
    const testing::ChildEnd end = testing::runInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past 20000 bytes fails with an error instead of killing
        // the child.
        const rlimit limit{20000, 20000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const std::string text = numberedLines(0, 99999);
        ReframedText source(std::make_unique<MemorySource>(text), folder.path().string(), 4096);
        ReadResult last = ReadResult::Data;
        // Outcomes leave the child as exit statuses, since a failed expectation recorded there
        // would not reach the parent.
        if (readAll(source, 65536, last) != text || last != ReadResult::End) return 1;
        if (source.isReframed()) return 1;
        return readRange(source, 500000, 1000) == text.substr(500000, 1000) ? 0 : 1;
    });
    EXPECT_EQ(end.exitStatus, 0) << "1: wrong bytes or framed anyway, 2: no limit";
}

}  // namespace
}  // namespace quorvane
