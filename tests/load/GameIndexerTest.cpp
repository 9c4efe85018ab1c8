// indexGames as the program uses it: ends of input and failing reads on every path, inputs
// that shrink while a parallel load reads them, and files large enough to be loaded on
// several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/ArrivingInput.h"
#include "input/FileSource.h"
#include "input/ForwardingSource.h"
#include "input/MemorySource.h"
#include "input/RandomAccessInput.h"
#include "load/GameIndexer.h"
#include "load/ParallelIndexer.h"
#include "load/SparseLoad.h"
#include "load/SparseParallelLoad.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "sampler/GamePool.h"
#include "support/FailingSource.h"
#include "support/LoadComparison.h"
#include "support/RandomPgnText.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::differenceBetween;
using quorvane::testing::lineStarts;
using quorvane::testing::LoadResult;
using quorvane::testing::makeGame;
using quorvane::testing::RandomPgnText;
using quorvane::testing::TempDir;

template <typename Load>
LoadResult loadFailingAt(const std::string& text, std::uint64_t failAt, Load load) {
    // Every read stops short of `failAt`, and a read at it or past it fails, as a disk error
    // would.
    testing::FailingSource source(text, failAt, failAt);
    std::ostringstream diagnostics;
    LoadResult result;
    result.ok = load(source, diagnostics, result.groups);
    result.diagnostics = diagnostics.str();
    return result;
}

// A read that fails is reported where the exact reader stands when it fails, once, and the
// games before stay indexed, on every path.
TEST(GameIndexer, AFailingReadIsReportedAsTheExactReaderReportsIt) {
    RandomPgnText generator(17);
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += generator.goodGame("C10");
    for (std::uint64_t failAt = 0; failAt < text.size(); failAt += 7 + failAt % 331) {
        const LoadResult expected = loadFailingAt(
            text, failAt, [](ByteSource& source, std::ostream& out, EcoGroups& groups) {
                return indexGamesExactly(source, "input.pgn", out, groups);
            });
        ASSERT_FALSE(expected.ok);
        ASSERT_NE(expected.diagnostics.find("Error reading file"), std::string::npos);
        for (const SimdLevel level : supportedSimdLevels()) {
            const LoadResult fast = loadFailingAt(
                text, failAt, [level](ByteSource& source, std::ostream& out, EcoGroups& groups) {
                    return indexGamesFast(source, "input.pgn", out, groups, {level, 333})
                        .complete();
                });
            ASSERT_EQ(differenceBetween(expected, fast), "") << nameOf(level) << ", at " << failAt;
        }
        const std::vector<std::uint64_t> cuts = lineStarts(text);
        const LoadResult parallel = loadFailingAt(
            text, failAt, [&](ByteSource& source, std::ostream& out, EcoGroups& groups) {
                return indexGamesInParallel(source, text.size(), "input.pgn", out, groups,
                                            {cuts.begin() + 10, cuts.end() - 10}, 4, {})
                    .complete();
            });
        ASSERT_EQ(differenceBetween(expected, parallel), "") << "parallel, at " << failAt;
    }
}

// Where the exact reader, alone, stands at the diagnostic that stops it.
DiagnosticPlace exactStop(ByteSource& source) {
    std::ostringstream quiet;
    PgnParser parser(source, "input.pgn", quiet);
    PgnGame game;
    while (game.read(parser)) {
    }
    EXPECT_FALSE(parser.ok());
    return DiagnosticPlace{parser.diagnostic().line, parser.diagnostic().column};
}

// A load that a diagnostic stops gives where it stands, as printed, on every path: a refused
// game, an error on the line of games accepted, a failing read.
TEST(GameIndexer, ALoadThatADiagnosticStopsGivesWhereItStandsOnEveryPath) {
    RandomPgnText generator(31);
    std::string games;
    for (int i = 0; i < 30; ++i)
        games += generator.goodGame("D10");
    const std::string refused =
        games + "[White \"w\"]\n[Black \"b\"]\n[ECO \"A00\"]\n1-0\n" + games;
    const std::string onTheirLine = games + makeGame("B20").substr(0, 60) + " ) x\n" + games;
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {refused, testing::FailingSource::kNever},
        {onTheirLine, testing::FailingSource::kNever},
        {games, games.size() / 2}};
    for (const auto& [input, failAt] : cases) {
        const std::string& text = input;  // a binding no lambda may capture
        testing::FailingSource exact(text, failAt, failAt);
        const DiagnosticPlace expected = exactStop(exact);
        const std::vector<std::uint64_t> cuts = lineStarts(text);
        using Load = std::function<LoadEnd(ByteSource&, std::ostream&)>;
        const std::vector<std::pair<const char*, Load>> ways = {
            {"fast",
             [](ByteSource& source, std::ostream& out) {
                 EcoGroups groups;
                 return indexGamesFast(source, "input.pgn", out, groups, {bestSimdLevel(), 333});
             }},
            {"parallel",
             [&](ByteSource& source, std::ostream& out) {
                 EcoGroups groups;
                 return indexGamesInParallel(source, text.size(), "input.pgn", out, groups,
                                             {cuts.begin() + 5, cuts.end() - 5}, 4, {});
             }},
            {"sparse",
             [](ByteSource& source, std::ostream& out) {
                 SparseGameIndex index;
                 return indexGamesSparsely(source, "input.pgn", out, index, 333);
             }},
            {"sparse in parts",
             [&](ByteSource& source, std::ostream& out) {
                 SparseGameIndex index;
                 return indexGamesSparselyInParts(source, text.size(), "input.pgn", out, index, 3,
                                                  {bestSimdLevel(), 333}, 700)
                     .value_or(LoadEnd{});
             }},
        };
        for (const auto& [name, load] : ways) {
            testing::FailingSource source(text, failAt, failAt);
            std::ostringstream printed;
            const LoadEnd end = load(source, printed);
            ASSERT_TRUE(end.stop.has_value()) << name;
            EXPECT_EQ(*end.stop, expected) << name;
            EXPECT_NE(printed.str().find(" line " + std::to_string(expected.line) + " char " +
                                         std::to_string(expected.column) + ": "),
                      std::string::npos)
                << name << ": " << printed.str();
        }
    }
}

// An input shorter than it was when measured has shrunk under the load: that is a failing
// read, never a silent end, whichever part meets it.
TEST(GameIndexer, AnInputThatShrankDuringAParallelLoadIsAReadError) {
    const std::string text = makeGame("A00") + makeGame("B00") + makeGame("C00");
    const std::vector<std::uint64_t> cuts = lineStarts(text);
    for (const std::uint64_t missing : {1U, 10U, 100U}) {
        MemorySource source(text);
        std::ostringstream diagnostics;
        EcoGroups groups;
        EXPECT_FALSE(indexGamesInParallel(source, text.size() + missing, "input.pgn", diagnostics,
                                          groups, cuts, 3)
                         .complete());
        const std::string printed = diagnostics.str();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_NE(printed.find(": Error reading file\n"), std::string::npos) << printed;
    }
}

TEST(GameIndexer, AFileTruncatedBeforeItsPartsAreReadIsAReadError) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += makeGame("D20");
    const std::string path = dir.write("shrinking.pgn", text);
    FileSource source(path);
    ASSERT_TRUE(source.isOpen());
    const std::uint64_t measured = source.identity()->size;
    std::filesystem::resize_file(path, text.size() / 2);
    MemorySource copy(text);
    std::ostringstream diagnostics;
    EcoGroups groups;
    EXPECT_FALSE(indexGamesInParallel(source, measured, path, diagnostics, groups,
                                      chooseCuts(copy, text.size(), 8), 8)
                     .complete());
    EXPECT_NE(diagnostics.str().find(": Error reading file\n"), std::string::npos)
        << diagnostics.str();
}

// A marker followed by a lone carriage return as the input's last byte: its line has no
// line feed, so its range runs one past the input's end, on every path.
TEST(GameIndexer, MarkerFollowedByALoneCarriageReturnAtTheEnd) {
    const std::string text = makeGame("A00").substr(0, makeGame("A00").size() - 2) + "\r";
    const LoadResult expected = quorvane::testing::loadExactly(text);
    ASSERT_TRUE(expected.ok);
    ASSERT_EQ(expected.groups[0].size(), 1U);
    EXPECT_EQ(expected.groups[0][0], (GameSpan{0, text.size() + 1}));
    EXPECT_EQ(differenceBetween(expected, quorvane::testing::loadFast(text, {})), "");
}

// A file from the parallel-load size on goes through the parallel load, and gives exactly
// what the exact reader gives.
TEST(GameIndexer, ALargeFileLoadsOnSeveralThreadsAsTheExactReaderReadsIt) {
    RandomPgnText generator(23);
    std::string block;
    for (int i = 0; i < 64; ++i)
        block += generator.goodGame(i % 7 == 0 ? "A1" : "E2");
    TempDir dir;
    const std::string path = dir.file("large.pgn");
    {
        std::ofstream out(path, std::ios::binary);
        for (std::uint64_t written = 0; written < kParallelLoadMinimumSize; written += block.size())
            out << block;
        out << "[White \"w\"]\n\n) the last game is bad\n";
    }
    FileSource exactSource(path);
    std::ostringstream exactDiagnostics;
    EcoGroups exact;
    EXPECT_FALSE(indexGamesExactly(exactSource, path, exactDiagnostics, exact));

    std::ostringstream out;
    std::ostringstream err;
    GamePool pool([] { return 0; }, out, err);
    EXPECT_FALSE(pool.load(path));
    EXPECT_EQ(err.str(), exactDiagnostics.str());
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        std::vector<GameSpan> loaded(pool.groups()[g].begin(), pool.groups()[g].end());
        std::sort(loaded.begin(), loaded.end(),
                  [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
        EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), exact[g].begin(), exact[g].end()))
            << "group " << ecoLetter(g);
    }
}

// An input that would take itself in but cannot start (no thread for it) is read by one
// reader, as it was before taking in existed, and the count of games joined says that no join
// counts them, so that a watcher does not show a count that stays at 0.
class CannotStartTakingIn final : public ForwardingSource,
                                  public RandomAccessInput,
                                  public ArrivingInput {
  public:
    explicit CannotStartTakingIn(ByteSource& inner) : ForwardingSource(inner) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return inner().read(buffer, capacity, count);
    }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override { return quorvane::readsAgainCheaply(inner()); }
    bool readsAtInParallel() const override { return false; }
    ArrivingInput* arriving() override { return this; }
    bool startTakingIn() override { return false; }
    std::uint64_t bytesTakenIn() const override { return 0; }
    void interruptWaits(bool /*interrupted*/) override {}
};

TEST(GameIndexer, AnInputThatCannotStartTakingItselfInIsReadByOneReaderUncounted) {
    const std::string text = testing::goodGames(5, 40);
    MemorySource memory(text);
    CannotStartTakingIn input(memory);
    std::ostringstream diagnostics;
    EcoGroups groups;
    std::atomic<std::uint64_t> joined = 0;
    EXPECT_TRUE(indexGames(input, "pipe", diagnostics, groups, kChunkSize, &joined).complete());
    EXPECT_EQ(joined.load(), kGamesNotCounted);
    EXPECT_EQ(differenceBetween(testing::loadExactly(text), LoadResult{true, groups, ""}), "");
}

}  // namespace
}  // namespace quorvane
