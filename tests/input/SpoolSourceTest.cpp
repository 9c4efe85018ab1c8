// The spool of inputs that are read once: everything read is readable again at any offset,
// the temporary file has no name, and a temporary folder that cannot take the bytes is a read
// error with its own message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "input/SpoolSource.h"
#include "support/ChildCheck.h"
#include "support/FedPipe.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::numberedLines;
using testing::readAll;
using testing::readRange;

using testing::FedPipe;
using testing::TempDir;

TEST(SpoolSource, EverythingReadCanBeReadAgainAtAnyOffset) {
    const std::string text = numberedLines(0, 199999);
    TempDir folder;
    FedPipe pipe(text, 4093);
    SpoolSource source(pipe.release(), folder.path().string());
    ASSERT_TRUE(source.isOpen());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "the temporary file has no name";

    ReadResult last = ReadResult::Data;
    EXPECT_EQ(readAll(source, 65536, last), text);
    EXPECT_EQ(last, ReadResult::End);
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{123457}, text.size() - 9})
        EXPECT_EQ(readRange(source, offset, 9), text.substr(offset, 9)) << "at " << offset;
    std::size_t count = 0;
    char byte = 0;
    EXPECT_EQ(source.readAt(text.size(), &byte, 1, count), ReadResult::End);
    EXPECT_EQ(source.read(&byte, 1, count), ReadResult::End);
    ASSERT_TRUE(source.identity());
    EXPECT_EQ(source.identity()->size, text.size());
    EXPECT_EQ(source.failureMessage(), "");
}

// The format of an input is told by its first bytes before the reader starts on it.
TEST(SpoolSource, APositionalReadAheadOfTheReaderLeavesItsBytesToTheReader) {
    const std::string text = numberedLines(0, 49999);
    TempDir folder;
    FedPipe pipe(text, 100);
    SpoolSource source(pipe.release(), folder.path().string());
    EXPECT_EQ(readRange(source, 0, 4), text.substr(0, 4));
    EXPECT_EQ(readRange(source, 1000, 50), text.substr(1000, 50));
    ReadResult last = ReadResult::Data;
    EXPECT_EQ(readAll(source, 7, last), text);
    EXPECT_EQ(last, ReadResult::End);
}

// Taken in, the input is read by the source's own thread; readers at any offset, and the
// front-to-back reader, wait for their bytes while it arrives.
TEST(SpoolSource, TakenInItServesReadersAnywhereWhileItArrives) {
    const std::string text = numberedLines(0, 199999);
    TempDir folder;
    FedPipe pipe(text, 4093);
    SpoolSource source(pipe.release(), folder.path().string());
    ASSERT_TRUE(source.takesItselfIn());
    // A look at its first bytes before that, as the format is told.
    EXPECT_EQ(readRange(source, 0, 4), text.substr(0, 4));
    ASSERT_TRUE(source.startTakingIn());
    EXPECT_TRUE(source.startTakingIn()) << "a second start changes nothing";

    constexpr std::size_t kReaders = 4;
    const std::size_t share = text.size() / kReaders + 1;
    std::vector<std::string> parts(kReaders);
    std::vector<std::thread> readers;
    for (std::size_t r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            // The last readers start far ahead of what has arrived.
            const std::size_t from = (kReaders - 1 - r) * share;
            parts[kReaders - 1 - r] = readRange(source, from, std::min(share, text.size() - from));
        });
    }
    ReadResult last = ReadResult::Data;
    EXPECT_EQ(readAll(source, 65536, last), text);
    EXPECT_EQ(last, ReadResult::End);
    for (std::thread& reader : readers)
        reader.join();
    std::string joined;
    for (const std::string& part : parts)
        joined += part;
    EXPECT_EQ(joined, text);

    std::size_t count = 0;
    char byte = 0;
    EXPECT_EQ(source.readAt(text.size(), &byte, 1, count), ReadResult::End);
    EXPECT_EQ(source.bytesTakenIn(), text.size());
    EXPECT_EQ(source.failureMessage(), "");
}

// A producer that goes silent holds up no reader that is no longer wanted, nor the source's
// end; the bytes that came stay readable, and the end, once it comes, is told.
TEST(SpoolSource, AReaderWaitingOnASilentInputIsLetGoWhenWaitsAreInterrupted) {
    const std::string text = numberedLines(0, 99);
    TempDir folder;
    FedPipe pipe(text, 100, FedPipe::AfterTheBytes::StaySilent);
    SpoolSource source(pipe.release(), folder.path().string());
    ASSERT_TRUE(source.startTakingIn());
    EXPECT_EQ(readRange(source, 0, text.size()), text);

    ReadResult waited = ReadResult::Data;
    std::thread reader([&] {
        char byte = 0;
        std::size_t count = 0;
        waited = source.readAt(text.size() + 10, &byte, 1, count);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    source.interruptWaits(true);
    reader.join();
    EXPECT_EQ(waited, ReadResult::Error);
    source.interruptWaits(false);
    EXPECT_EQ(readRange(source, 5, 20), text.substr(5, 20));

    pipe.endSilence();
    ReadResult last = ReadResult::Data;
    EXPECT_EQ(readAll(source, 7, last), text);
    EXPECT_EQ(last, ReadResult::End);
}

TEST(SpoolSource, GoesAtOnceWhileItsInputIsSilent) {
    TempDir folder;
    FedPipe pipe("[Event", 6, FedPipe::AfterTheBytes::StaySilent);
    const auto started = std::chrono::steady_clock::now();
    {
        SpoolSource source(pipe.release(), folder.path().string());
        ASSERT_TRUE(source.startTakingIn());
        EXPECT_EQ(readRange(source, 0, 6), "[Event");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(SpoolSource, AnEmptyInputEndsAtOnce) {
    TempDir folder;
    FedPipe pipe("", 1);
    SpoolSource source(pipe.release(), folder.path().string());
    ReadResult last = ReadResult::Data;
    EXPECT_EQ(readAll(source, 10, last), "");
    EXPECT_EQ(last, ReadResult::End);
}

TEST(SpoolSource, NoTemporaryFileInAFolderThatCannotHoldOne) {
    TempDir folder;
    const std::string missing = folder.file("not-there");
    FedPipe pipe("x", 1);
    SpoolSource source(pipe.release(), missing);
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(source.spoolFailure(), "Error writing temporary file in " + missing);
}

// RLIMIT_FSIZE stands in for a full disk. It is set in a child process of its own, which
// reports what it saw through its exit status: 0 when the reads failed near the limit with
// the temporary folder's message, 1 otherwise, 2 when there is no limit to be had.
int fillTheTemporaryFolder(const std::string& folder, bool takenIn) {
    constexpr std::size_t kLimit = 100000;
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kLimit, kLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    int ends[2];
    if (::pipe(ends) != 0) return 2;
    if (::fork() == 0) {
        const std::string bytes(3 * kLimit, 'x');
        ::close(ends[0]);
        for (std::size_t at = 0; at < bytes.size(); at += 4096)
            if (::write(ends[1], bytes.data() + at,
                        std::min<std::size_t>(4096, bytes.size() - at)) < 0)
                break;
        ::_exit(0);
    }
    ::close(ends[1]);
    SpoolSource source(ends[0], folder);
    if (takenIn && !source.startTakingIn()) return 1;
    ReadResult last = ReadResult::Data;
    const std::string read = readAll(source, 4096, last);
    // The reads run ahead of the writes by the reads waiting to be written; taken in, they
    // give only what was written, and a write that fails may take a whole read with it.
    const bool nearTheLimit = takenIn ? read.size() <= kLimit
                                      : read.size() <= kLimit + (kSpoolChunksBehind + 1) * 4096 &&
                                            read.size() + 4096 >= kLimit;
    const bool toldWhy = source.failureMessage() == "Error writing temporary file in " + folder;
    return last == ReadResult::Error && nearTheLimit && toldWhy ? 0 : 1;
}

TEST(SpoolSource, ATemporaryFolderThatFillsUpIsAReadErrorWithItsOwnMessage) {
    for (const bool takenIn : {false, true}) {
        TempDir folder;
        const testing::ChildEnd end = testing::runInChild(
            [&] { return fillTheTemporaryFolder(folder.path().string(), takenIn); });
        EXPECT_EQ(end.exitStatus, 0) << (takenIn ? "taken in" : "read by its reader");
    }
}

TEST(SpoolSource, ItsIdentityIsTheInputsSoThatItIsNotTakenAsAnOutput) {
    TempDir folder;
    const std::string fifo = folder.file("input.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int descriptor = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // no wait for a writer
    ASSERT_GE(descriptor, 0);
    SpoolSource source(descriptor, folder.path().string());
    struct stat status {};
    ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
    ASSERT_TRUE(source.identity());
    EXPECT_EQ(source.identity()->device, status.st_dev);
    EXPECT_EQ(source.identity()->inode, status.st_ino);
}

}  // namespace
}  // namespace quorvane
