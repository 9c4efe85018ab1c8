// SystemCalls: reads and writes that a signal interrupts go on, short writes are finished,
// and positional calls keep to their offsets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "os/SystemCalls.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::readFile;
using testing::TempDir;

std::atomic<int> signalsCaught{0};

void countSignal(int) {
    signalsCaught.fetch_add(1);
}

// SIGUSR1 counted, and without SA_RESTART, so that a blocked call returns EINTR.
class InterruptingSignal {
  public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = countSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR1, &action, &previous_);
        signalsCaught = 0;
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &previous_, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

  private:
    struct sigaction previous_ {};
};

class Pipe {
  public:
    Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
    ~Pipe() {
        closeWriteEnd();
        ::close(ends_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }
    void closeWriteEnd() {
        if (ends_[1] >= 0) ::close(ends_[1]);
        ends_[1] = -1;
    }

  private:
    int ends_[2] = {-1, -1};
};

TEST(SystemCalls, AReadInterruptedBySignalsWaitsOnForTheData) {
    const InterruptingSignal handler;
    Pipe pipe;
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::pthread_kill(reader, SIGUSR1);
        }
        ASSERT_TRUE(writeAll(pipe.writeEnd(), "moves", 5));
    });
    char buffer[16];
    std::size_t count = 0;
    const ReadResult result = readSome(pipe.readEnd(), buffer, sizeof buffer, count);
    writer.join();
    EXPECT_EQ(signalsCaught.load(), 5);
    ASSERT_EQ(result, ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), "moves");
}

// A pipe takes 64 KiB at a time: a write of megabytes is cut short by every signal that
// arrives while it waits for the reader, and must go on from where it stopped.
TEST(SystemCalls, AWriteCutShortBySignalsWritesEveryByteOnce) {
    const InterruptingSignal handler;
    Pipe pipe;
    std::string data(4 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    const pthread_t writerThread = ::pthread_self();
    std::atomic<bool> writing{true};
    std::thread interrupter([&] {
        while (writing.load()) {
            ::pthread_kill(writerThread, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        std::size_t count = 0;
        while (readSome(pipe.readEnd(), buffer, sizeof buffer, count) == ReadResult::Data) {
            received.append(buffer, count);
            if (received.size() % (256 << 10) < sizeof buffer) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    const bool written = writeAll(pipe.writeEnd(), data.data(), data.size());
    writing = false;
    interrupter.join();
    pipe.closeWriteEnd();
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_GT(signalsCaught.load(), 0);
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data) << "the bytes arrived out of order, twice or not at all";
}

TEST(SystemCalls, PositionalCallsKeepToTheirOffsets) {
    const TempDir dir;
    const std::string path = dir.write("file", "0123456789");
    const int descriptor = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(writeAllAt(descriptor, 3, "abc", 3));
    ASSERT_TRUE(writeAllAt(descriptor, 12, "z", 1));  // past the end: a hole, then "z"

    char buffer[8];
    std::size_t count = 0;
    ASSERT_EQ(readSomeAt(descriptor, 2, buffer, 4, count), ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), "2abc");
    EXPECT_EQ(readSomeAt(descriptor, 13, buffer, sizeof buffer, count), ReadResult::End);
    EXPECT_EQ(count, 0U);
    // The positional calls leave the file position at the start.
    ASSERT_EQ(readSome(descriptor, buffer, 2, count), ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), "01");
    ::close(descriptor);
    EXPECT_EQ(readFile(path), std::string("012abc6789\0\0z", 13));
}

TEST(SystemCalls, FailuresAreReported) {
    const TempDir dir;
    const std::string path = dir.write("file", "text");
    const int readOnly = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    EXPECT_FALSE(writeAll(readOnly, "x", 1));
    EXPECT_FALSE(writeAllAt(readOnly, 0, "x", 1));
    ::close(readOnly);

    const int writeOnly = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writeOnly, 0);
    char buffer[4];
    std::size_t count = 7;
    EXPECT_EQ(readSome(writeOnly, buffer, sizeof buffer, count), ReadResult::Error);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(readSomeAt(writeOnly, 0, buffer, sizeof buffer, count), ReadResult::Error);
    ::close(writeOnly);

    const int full = testing::devFullIsWritable() ? ::open(testing::kDevFull, O_WRONLY) : -1;
    if (full >= 0) {
        EXPECT_FALSE(writeAll(full, "x", 1));
        ::close(full);
    }
    EXPECT_EQ(readFile(path), "text");
}

// The buffer a pipe is given: 1 MiB, or the most the system allows an unprivileged process
// when that is less; a file is left as it is.
TEST(SystemCalls, APipeBufferIsEnlargedWhereTheSystemAllowsIt) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const int before = ::fcntl(ends[0], F_GETPIPE_SZ);
    enlargePipeBuffer(ends[0]);
    const int after = ::fcntl(ends[0], F_GETPIPE_SZ);
    std::size_t largest = kPipeBufferWanted;
    std::ifstream limit("/proc/sys/fs/pipe-max-size");
    if (limit >> largest) largest = std::min(largest, kPipeBufferWanted);
    EXPECT_GE(after, before);
    // A system that refuses even a pipe of its own (a user past its quota of pipe memory)
    // leaves the buffer as it was, and that is no failure.
    int other[2];
    ASSERT_EQ(::pipe(other), 0);
    if (::fcntl(other[0], F_SETPIPE_SZ, static_cast<int>(largest)) >= 0) {
        EXPECT_GE(static_cast<std::size_t>(after), largest);
    }
    for (const int end : {ends[0], ends[1], other[0], other[1]})
        ::close(end);

    TempDir dir;
    const std::string file = dir.write("file", "x");
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    enlargePipeBuffer(descriptor);
    EXPECT_EQ(::fcntl(descriptor, F_GETPIPE_SZ), -1);
    ::close(descriptor);
}

}  // namespace
}  // namespace quorvane
