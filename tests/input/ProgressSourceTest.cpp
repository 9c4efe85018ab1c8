// The counting pass-through of a load: front-to-back reads are counted and heard of, once per
// read; positional reads are neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/ProgressSource.h"

namespace quorvane {
namespace {

TEST(ProgressSource, CountsAndReportsEachFrontToBackRead) {
    const std::string text(10000, 'x');
    std::vector<std::uint64_t> heard;
    ProgressSource source(std::make_unique<MemorySource>(text),
                          [&](std::uint64_t bytes) { heard.push_back(bytes); });
    char buffer[4096];
    std::size_t count = 0;
    EXPECT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(source.readAt(9000, buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(count, 1000u);
    EXPECT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::End);
    EXPECT_EQ(source.bytesRead(), 10000u);
    EXPECT_EQ(heard, (std::vector<std::uint64_t>{4096, 8192, 10000, 10000}));

    source.setListener({});
    EXPECT_EQ(source.read(buffer, sizeof buffer, count), ReadResult::End);
    EXPECT_EQ(heard.size(), 4u);
}

// A load in parallel parts reads only at offsets, on threads of its own: those reads count
// once asked for, and still call no listener.
TEST(ProgressSource, CountsPositionalReadsOnlyWhenAsked) {
    const std::string text(10000, 'x');
    int calls = 0;
    ProgressSource source(std::make_unique<MemorySource>(text), [&](std::uint64_t) { ++calls; });
    char buffer[4096];
    std::size_t count = 0;
    source.countPositionalReads(true);
    EXPECT_EQ(source.readAt(0, buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(source.readAt(9000, buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(source.bytesRead(), 5096u);
    source.countPositionalReads(false);
    EXPECT_EQ(source.readAt(0, buffer, sizeof buffer, count), ReadResult::Data);
    EXPECT_EQ(source.bytesRead(), 5096u);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quorvane
