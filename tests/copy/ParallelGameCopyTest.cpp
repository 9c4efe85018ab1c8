// copyGameRangesInParallel against copyGameRanges, the copy it stands in for: the same bytes
// and the same result for any ranges, thread count and batch size, with batch edges on every
// byte of the small cases; the same result when the input fails or ends early; and the same
// bytes for real games from files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "copy/GameCopy.h"
#include "copy/ParallelGameCopy.h"
#include "input/FileSource.h"
#include "input/MemorySource.h"
#include "load/GameIndexer.h"
#include "output/OutputFile.h"
#include "support/CopiedRanges.h"
#include "support/FailingSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

using testing::Copied;
using testing::copyInParallel;
using testing::copyOf;
using testing::Runs;

// Lines of random bytes, heavy in carriage returns, with or without a final line feed.
std::string randomText(std::mt19937& random, std::size_t size) {
    static constexpr char kBytes[] = {'a', 'b', '\r', '\n', '\n', '\r', 'c', ' '};
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
        text.push_back(kBytes[random() % sizeof kBytes]);
    return text;
}

// Ranges that cut the text at random places, some left out, some empty, the last one past the
// end when the last line has no line feed, dealt to up to five runs in input order.
Runs randomRuns(std::mt19937& random, const std::string& text) {
    std::vector<std::uint64_t> cuts = {0};
    for (std::size_t i = 0; i < text.size() / 8 + 1; ++i)
        cuts.push_back(random() % (text.size() + 1));
    cuts.push_back(text.size() + (text.empty() || text.back() != '\n' ? 1 : 0));
    std::sort(cuts.begin(), cuts.end());
    Runs runs(1 + random() % 5);
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (random() % 4 == 0) continue;
        runs[random() % runs.size()].push_back({cuts[i], cuts[i + 1]});
    }
    return runs;
}

const std::size_t kThreadCounts[] = {2, 3, 5};
const std::size_t kBatchSizes[] = {1, 2, 3, 7, 64, 1000, kCopyBatchBytes};

TEST(ParallelGameCopy, WritesWhatTheExactCopyWrites) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 30; ++round) {
        const std::string text = randomText(random, round < 15 ? 40 : 1500);
        const Runs runs = randomRuns(random, text);
        MemorySource source(text);
        const Copied exact = copyOf(source, runs);
        ASSERT_EQ(exact.result, CopyResult::Copied);
        for (const std::size_t threads : kThreadCounts) {
            for (const std::size_t batch : kBatchSizes) {
                EXPECT_EQ(copyInParallel(source, runs, threads, batch), exact)
                    << "round " << round << ", " << threads << " threads, batches of " << batch;
            }
        }
    }
}

TEST(ParallelGameCopy, EdgeCasesGiveWhatTheExactCopyGives) {
    const struct {
        const char* name;
        std::string text;
        Runs runs;
    } cases[] = {
        {"no ranges", "a\nb\n", {}},
        {"only empty ranges", "a\nb\n", {{{1, 1}, {2, 2}}}},
        {"a CR at a batch edge before its LF", "ab\r\ncd\r\n", {{{0, 3}, {3, 8}}}},
        {"a lone CR at the end", "ab\r", {{{0, 3}}}},
        {"a last line without LF", "ab\ncd", {{{0, 3}}, {{3, 6}}}},
        {"a last line that is a lone CR", "ab\n\r", {{{0, 5}}}},
        {"adjacent ranges in different runs", "a\nb\nc\nd\n", {{{0, 2}, {4, 6}}, {{2, 4}, {6, 8}}}},
        {"one range longer than many batches", std::string(5000, 'x') + "\r\n", {{{0, 5002}}}},
    };
    for (const auto& c : cases) {
        MemorySource source(c.text);
        const Copied exact = copyOf(source, c.runs);
        for (const std::size_t threads : kThreadCounts) {
            for (const std::size_t batch : kBatchSizes)
                EXPECT_EQ(copyInParallel(source, c.runs, threads, batch), exact) << c.name;
        }
    }
}

// The bytes written before a failure may differ, so only the result is compared: it names
// the first range, in input order, that could not be read.
TEST(ParallelGameCopy, AFailingOrShortenedInputGivesTheExactCopysResult) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const std::string text = randomText(random, 1500);
        const Runs runs = randomRuns(random, text);
        const std::uint64_t failAt = random() % (text.size() + 1);
        testing::FailingSource failing(text, testing::FailingSource::kNever, failAt);
        MemorySource shortened(std::string_view(text).substr(0, failAt));
        for (ByteSource* source :
             {static_cast<ByteSource*>(&failing), static_cast<ByteSource*>(&shortened)}) {
            const CopyResult exact = copyOf(*source, runs).result;
            for (const std::size_t threads : kThreadCounts) {
                for (const std::size_t batch : {std::size_t{1}, std::size_t{97}, kCopyBatchBytes}) {
                    EXPECT_EQ(copyInParallel(*source, runs, threads, batch).result, exact)
                        << "round " << round << ", failing at " << failAt;
                }
            }
        }
    }
}

// A file shortened after its load can end just before the line feed of a range in the middle:
// that range gets the line feed a last line gets, and the copy fails at the next range.
TEST(ParallelGameCopy, ARangeEndingOnePastAShortenedInputIsNotTheLast) {
    const std::string text = "ab\ncd\nef\n";
    MemorySource shortened(std::string_view(text).substr(0, 5));
    const Runs runs = {{{0, 3}, {3, 6}, {6, 9}}};
    ASSERT_EQ(copyOf(shortened, runs).result, CopyResult::InputEnded);
    for (const std::size_t threads : kThreadCounts) {
        for (const std::size_t batch : kBatchSizes)
            EXPECT_EQ(copyInParallel(shortened, runs, threads, batch).result,
                      CopyResult::InputEnded);
    }
}

// Every third game of a real file, by the games' own ranges as the load found them.
void expectTheSameCopyOfRealGames(const std::string& path) {
    FileSource file(path);
    ASSERT_TRUE(file.isOpen()) << path;
    EcoGroups groups;
    std::ostringstream diagnostics;
    indexGamesExactly(file, path, diagnostics, groups);
    Runs runs;
    for (const auto& group : groups) {
        std::vector<GameSpan>& run = runs.emplace_back();
        for (std::size_t i = 0; i < group.size(); i += 3)
            run.push_back(group[i]);
        std::sort(run.begin(), run.end(),
                  [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
    }
    const Copied exact = copyOf(file, runs);
    EXPECT_EQ(copyInParallel(file, runs, kCopyThreads), exact) << path;
    EXPECT_EQ(copyInParallel(file, runs, 3, 4096), exact) << path;
}

TEST(ParallelGameCopy, CopiesRealGamesAsTheExactCopyDoes) {
    expectTheSameCopyOfRealGames(QUORVANE_EXAMPLES_DIR "/final-masters-2011.pgn");
    const fs::path corpus = testing::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << "no corpus folder";
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".pgn" || files++ % 8 != 0) continue;
        expectTheSameCopyOfRealGames(entry.path().string());
    }
}

}  // namespace
}  // namespace quorvane
