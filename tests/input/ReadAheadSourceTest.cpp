// Reads done ahead on a thread: the same bytes and results as the source gives, in reads of
// any size, and a source that goes away at any point, even in a read that waits on a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/ReadAheadSource.h"
#include "input/spool/SpoolSource.h"
#include "support/SourceText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::readAll;

std::string sampleText(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i)
        text += std::to_string(i * 7919) + (i % 9 == 0 ? "\n" : " ");
    text.resize(size);
    return text;
}

// A memory source that fails once `failAt` bytes have been read front to back.
class FailingAfter final : public ByteSource {
  public:
    FailingAfter(std::string_view bytes, std::size_t failAt) : memory_(bytes), left_(failAt) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        count = 0;
        if (left_ == 0) return ReadResult::Error;
        const ReadResult result = memory_.read(buffer, std::min(capacity, left_), count);
        left_ -= count;
        return result;
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return memory_.readAt(offset, buffer, capacity, count);
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }
    std::string failureMessage() const override { return "reason"; }

  private:
    MemorySource memory_;
    std::size_t left_;
};

TEST(ReadAheadSource, GivesTheSourcesBytesInReadsOfAnySize) {
    const struct {
        std::size_t chunk;
        std::size_t depth;
        std::size_t capacity;
        std::size_t size;
    } cases[] = {{4096, 4, 4096, 100000}, {4096, 1, 1000, 100000}, {1000, 2, 4096, 100000},
                 {1, 1, 3, 2000},         {65536, 8, 7, 100000},   {4096, 2, 4096, 0}};
    for (const auto& c : cases) {
        const std::string text = sampleText(c.size);
        ReadAheadSource source(std::make_unique<MemorySource>(text), c.chunk, c.depth);
        ReadResult last = ReadResult::Data;
        EXPECT_EQ(readAll(source, c.capacity, last), text) << "chunk " << c.chunk;
        EXPECT_EQ(last, ReadResult::End);
        std::size_t count = 0;
        char byte = 0;
        EXPECT_EQ(source.read(&byte, 1, count), ReadResult::End) << "the end stays";
    }
}

TEST(ReadAheadSource, AnErrorComesAfterTheBytesBeforeIt) {
    const std::string text = sampleText(50000);
    ReadAheadSource source(std::make_unique<FailingAfter>(text, 30001), 4096, 3);
    ReadResult last = ReadResult::Data;
    EXPECT_EQ(readAll(source, 5000, last), text.substr(0, 30001));
    EXPECT_EQ(last, ReadResult::Error);
    EXPECT_EQ(source.failureMessage(), "reason");
    std::size_t count = 0;
    char byte = 0;
    EXPECT_EQ(source.read(&byte, 1, count), ReadResult::Error);
}

// A source that runs out of memory on its second read.
class ThrowingSource final : public ByteSource {
  public:
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        if (reads_++ > 0) throw std::bad_alloc();
        count = std::min<std::size_t>(capacity, 5);
        std::fill_n(buffer, count, 'x');
        return ReadResult::Data;
    }
    ReadResult readAt(std::uint64_t, char*, std::size_t, std::size_t& count) override {
        count = 0;
        return ReadResult::Error;
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }

  private:
    int reads_ = 0;
};

TEST(ReadAheadSource, WhatAReadThrowsIsThrownOnTheReadersThread) {
    ReadAheadSource source(std::make_unique<ThrowingSource>(), 64, 2);
    char buffer[64];
    std::size_t count = 0;
    ASSERT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(count, 5u);
    EXPECT_THROW(source.read(buffer, sizeof buffer, count), std::bad_alloc);
    EXPECT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::Error);
}

TEST(ReadAheadSource, PositionalReadsGoStraightToTheSource) {
    const std::string text = sampleText(20000);
    ReadAheadSource source(std::make_unique<MemorySource>(text), 1024, 2);
    char buffer[10];
    std::size_t count = 0;
    ASSERT_EQ(source.read(buffer, 10, count), ReadResult::Data);
    ASSERT_EQ(source.readAt(15000, buffer, 10, count), ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), text.substr(15000, 10));
    ASSERT_EQ(source.read(buffer, 10, count), ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), text.substr(10, 10));
}

TEST(ReadAheadSource, CanGoAwayUnreadOrHalfRead) {
    const std::string text = sampleText(200000);
    { ReadAheadSource unread(std::make_unique<MemorySource>(text), 1024, 2); }
    ReadAheadSource halfRead(std::make_unique<MemorySource>(text), 1024, 2);
    char buffer[100];
    std::size_t count = 0;
    EXPECT_EQ(halfRead.read(buffer, sizeof buffer, count), ReadResult::Data);
}

// The writer keeps the pipe open and silent: the thread's read cannot return until the test
// closes it, after the source is gone.
TEST(ReadAheadSource, GoesAwayWhileItsThreadWaitsOnASilentPipe) {
    testing::TempDir folder;
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(::write(ends[1], "abc", 3), 3);
    const auto started = std::chrono::steady_clock::now();
    {
        ReadAheadSource source(std::make_unique<SpoolSource>(ends[0], folder.path().string()));
        char buffer[3];
        std::size_t count = 0;
        ASSERT_EQ(source.read(buffer, 3, count), ReadResult::Data);
        EXPECT_EQ(std::string(buffer, count), "abc");
        // Give the thread time to start its next read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ::close(ends[1]);
    // The thread ends by itself once its read returns; give it the moment it needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace quorvane
