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
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "input/SpoolSource.h"
#include "support/ChildCheck.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::numberedLines;
using testing::readAll;

using testing::TempDir;

// A pipe whose write end a thread fills with `bytes` in pieces of `piece` bytes and closes.
class FedPipe {
  public:
    FedPipe(std::string bytes, std::size_t piece) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        readEnd_ = ends[0];
        writer_ = std::thread([bytes = std::move(bytes), piece, out = ends[1]] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                const std::size_t size = std::min(piece, bytes.size() - at);
                if (::write(out, bytes.data() + at, size) != static_cast<ssize_t>(size)) break;
            }
            ::close(out);
        });
    }
    ~FedPipe() { writer_.join(); }

    FedPipe(const FedPipe&) = delete;
    FedPipe& operator=(const FedPipe&) = delete;

    // The read end, for a source to take over.
    int release() { return std::exchange(readEnd_, -1); }

  private:
    int readEnd_ = -1;
    std::thread writer_;
};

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
// reports what it saw through its exit status.
TEST(SpoolSource, ATemporaryFolderThatFillsUpIsAReadErrorWithItsOwnMessage) {
    TempDir folder;
    constexpr std::size_t kLimit = 100000;
    const testing::ChildEnd end = testing::runInChild([&] {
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
        SpoolSource source(ends[0], folder.path().string());
        ReadResult last = ReadResult::Data;
        const std::string read = readAll(source, 4096, last);
        // The reads run ahead of the writes by the reads waiting to be written.
        const bool failedAtTheLimit = last == ReadResult::Error &&
                                      read.size() <= kLimit + (kSpoolChunksBehind + 1) * 4096 &&
                                      read.size() + 4096 >= kLimit;
        const bool toldWhy =
            source.failureMessage() == "Error writing temporary file in " + folder.path().string();
        return failedAtTheLimit && toldWhy ? 0 : 1;
    });
    EXPECT_EQ(end.exitStatus, 0) << "1: wrong result or message, 2: no limit";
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

TEST(TemporaryFolder, IsTmpdirWhenSetAndNotEmpty) {
    const char* saved = std::getenv("TMPDIR");
    const std::string kept = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(temporaryFolder(), "/some/where");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(temporaryFolder(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(temporaryFolder(), "/tmp");
    if (saved != nullptr) ::setenv("TMPDIR", kept.c_str(), 1);
}

}  // namespace
}  // namespace quorvane
