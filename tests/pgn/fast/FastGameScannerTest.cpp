// The scanner itself: that it reads the usual layouts without the exact reader (which the
// differential tests cannot see, since both give the same), where it says it stopped, and
// that it stops when asked to.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "input/MemorySource.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "pgn/fast/FastGameScanner.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::makeGame;
using quorvane::testing::readFile;

// Keeps what the scanner hands over.
struct RecordingSink final : GameSink {
    void gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) override {
        games.emplace_back(ecoGroup, markerEnd);
    }
    void linesEnded(std::uint64_t lineEnd) override { lineEnds.push_back(lineEnd); }

    std::vector<std::pair<std::size_t, std::uint64_t>> games;
    std::vector<std::uint64_t> lineEnds;
};

struct Scan {
    Scan(const std::string& text, ScanStart start, FastPathOptions options = {})
        : bytes(text.substr(start.offset)),
          source(bytes),
          scanner(source, start.offset, start, "input.pgn", diagnostics, sink, options) {}

    std::string bytes;
    std::ostringstream diagnostics;
    RecordingSink sink;
    MemorySource source;
    FastGameScanner scanner;
};

// Online exports: a clock comment after every move, everything on a few long lines.
std::string onlineGames(int games) {
    std::string text;
    for (int i = 0; i < games; ++i) {
        text +=
            "[Event \"Rated Blitz game\"]\n[Site \"https://example.org/x\"]\n"
            "[White \"a\"]\n[Black \"b\"]\n[Result \"0-1\"]\n[ECO \"C20\"]\n\n";
        for (int move = 1; move <= 40; ++move) {
            text += std::to_string(move) + ". e4 { [%clk 0:02:58] } " + std::to_string(move) +
                    "... e5 { [%eval 0.2] [%clk 0:02:55] } ";
        }
        text += "0-1\n\n";
    }
    return text;
}

// Only the end of the input goes to the exact reader, which tells an unfinished game from
// an error there.
TEST(FastGameScanner, ReadsTheUsualLayoutsItselfAndLeavesOnlyTheEndToTheExactReader) {
    const std::string example = readFile(QUORVANE_EXAMPLES_DIR "/final-masters-2011.pgn");
    std::string crlf;
    for (const char c : example) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    for (const std::string& text : {example, crlf, onlineGames(50)}) {
        for (const SimdLevel level : supportedSimdLevels()) {
            Scan scan(text, ScanStart{}, {level, kChunkSize});
            const ScanOutcome outcome = scan.scanner.run();
            EXPECT_EQ(outcome.end, ScanOutcome::End::EndOfInput);
            EXPECT_EQ(outcome.takenOver, 1U) << nameOf(level);
            EXPECT_GT(scan.sink.games.size(), 10U);
            EXPECT_EQ(scan.diagnostics.str(), "");
        }
    }
}

// The window starts small and grows once the source fills it: a game longer than its first
// size is still read by the fast path, while one longer than the whole window goes to the
// exact reader, with the same result.
TEST(FastGameScanner, GamesLongerThanTheWindowGoToTheExactReader) {
    const std::string longComment = "{" + std::string(300000, 'x') + "}";
    const std::string longGame =
        "[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"B07\"]\n\n" + longComment +
        " 1. e4 1-0\n\n";
    const std::string text = makeGame("A00") + longGame + makeGame("C00");
    for (const auto& [window, takenOver] : {std::pair{kChunkSize, std::uint64_t{1}},
                                            std::pair{std::size_t{4096}, std::uint64_t{2}}}) {
        Scan scan(text, ScanStart{}, {bestSimdLevel(), window});
        const ScanOutcome outcome = scan.scanner.run();
        EXPECT_EQ(outcome.end, ScanOutcome::End::EndOfInput);
        EXPECT_EQ(outcome.takenOver, takenOver) << "window " << window;
        ASSERT_EQ(scan.sink.games.size(), 3U);
        EXPECT_EQ(scan.sink.games[1], (std::pair<std::size_t, std::uint64_t>{
                                          1, makeGame("A00").size() + longGame.size() - 2}));
    }
}

// The exact reader's position right after the `n`th game, as a scan start.
ScanStart exactPositionAfter(const std::string& text, int games) {
    MemorySource source(text);
    std::ostringstream quiet;
    PgnParser parser(source, "input.pgn", quiet);
    PgnGame game;
    for (int i = 0; i < games; ++i)
        EXPECT_TRUE(game.read(parser));
    const std::uint64_t offset = parser.offset();
    return {offset, parser.line() - (parser.current() == '\n' ? 1 : 0),
            offset - static_cast<std::uint64_t>(parser.column() - 1)};
}

TEST(FastGameScanner, StopsAfterTheFirstGameThatEndsPastTheStopAndSaysWhere) {
    // The marker of each game ends its line, so its position is the line feed after it.
    const std::string text = makeGame("A00") + makeGame("B00") + makeGame("C00") + makeGame("D00");
    const std::uint64_t secondGame = makeGame("A00").size();
    Scan scan(text, ScanStart{});
    const ScanOutcome outcome = scan.scanner.run(secondGame + 5);
    EXPECT_EQ(outcome.end, ScanOutcome::End::Stopped);
    ASSERT_EQ(scan.sink.games.size(), 2U);
    EXPECT_EQ(scan.sink.games[1].first, 1U);
    ASSERT_TRUE(outcome.firstGameEnd);
    const ScanStart first = exactPositionAfter(text, 1);
    EXPECT_EQ(outcome.firstGameEnd->offset, first.offset);
    EXPECT_EQ(outcome.firstGameEnd->line, first.line);
    EXPECT_EQ(outcome.stop.offset, exactPositionAfter(text, 2).offset);
    EXPECT_EQ(outcome.stop.line, exactPositionAfter(text, 2).line);
    // The second game's last line was settled before the scan returned.
    EXPECT_EQ(scan.sink.lineEnds.size(), 2U);
    EXPECT_EQ(scan.sink.lineEnds.back(), 2 * secondGame);
}

TEST(FastGameScanner, StartsMidLineWithTheRealByteBeforeIt) {
    // A `%` right after a marker is not in the first column: a scan that starts there must
    // not take it for an escape line, which would hide the next game's marker.
    const std::string text =
        "[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"A00\"] 1-0"
        "%[White \"w\"][Black \"b\"][Result \"1-0\"][ECO \"B00\"] 1-0\n";
    const std::uint64_t start = text.find('%');
    // The source starts one byte early; the scanner is told so.
    MemorySource source(std::string_view(text).substr(start - 1));
    std::ostringstream diagnostics;
    RecordingSink sink;
    FastGameScanner scanner(source, start - 1, ScanStart{start, 1, 0}, "input.pgn", diagnostics,
                            sink);
    EXPECT_EQ(scanner.run().end, ScanOutcome::End::EndOfInput);
    ASSERT_EQ(sink.games.size(), 1U);
    EXPECT_EQ(sink.games[0].first, 1U);
}

TEST(FastGameScanner, ASetCancelFlagEndsTheScan) {
    const std::string text = makeGame("A00") + makeGame("B00");
    Scan scan(text, ScanStart{});
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(scan.scanner.run(~std::uint64_t{0}, &cancel).end, ScanOutcome::End::Cancelled);
    EXPECT_TRUE(scan.sink.games.empty());
}

TEST(FastGameScanner, ADiagnosticNamesTheStartOfTheGameInError) {
    const std::string bad = "[White \"w\"]\n\n1. e4 )\n";
    const std::string text = makeGame("A00") + bad;
    Scan scan(text, ScanStart{});
    const ScanOutcome outcome = scan.scanner.run();
    EXPECT_EQ(outcome.end, ScanOutcome::End::Diagnostic);
    EXPECT_EQ(outcome.stop.offset, exactPositionAfter(text, 1).offset);
    EXPECT_EQ(outcome.stop.line, exactPositionAfter(text, 1).line);
    EXPECT_EQ(scan.diagnostics.str(),
              "info string PGN-Parser: file input.pgn line 12 char 0: unexpected ')'\n");
}

}  // namespace
}  // namespace quorvane
