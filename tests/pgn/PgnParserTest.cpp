// PgnParser: each byte with its line and column over chunk edges and line ends; its diagnostics.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "input/ChunkBuffer.h"
#include "input/FileSource.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "support/Diagnostics.h"
#include "support/PaddedSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::TempDir;
using testing::diagnosticLine;

// PgnParser reads the file in chunks of this size; the boundary tests put a carriage return
// on the last byte of the first chunk.
constexpr std::size_t kReadChunk = kChunkSize;  // the reader's chunk

struct Position {
    char current;
    std::int64_t line;
    std::int64_t column;
    bool atEnd;
    bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Position& position) {
    return out << "{byte 0x" << std::hex << std::setw(2) << std::setfill('0')
               << static_cast<int>(static_cast<unsigned char>(position.current)) << std::dec
               << ", line " << position.line << ", column " << position.column
               << (position.atEnd ? ", at end}" : "}");
}

Position positionOf(const PgnParser& parser) {
    return {parser.current(), parser.line(), parser.column(), parser.atEnd()};
}

// Positions right after construction and after each of `advances` calls of advance().
std::vector<Position> walk(const std::string& path, std::size_t advances) {
    std::ostringstream diagnostics;
    FileSource source(path);
    PgnParser parser(source, path, diagnostics);
    std::vector<Position> positions{positionOf(parser)};
    for (std::size_t i = 0; i < advances; ++i) {
        parser.advance();
        positions.push_back(positionOf(parser));
    }
    return positions;
}

// Reads the whole file and checks every step against the position rule applied to
// `expectedBytes`, which must hold no carriage return directly before a line feed: each byte
// arrives as it is, a line feed opens the next line at column 0, any other byte moves one
// column on, and the read after the last byte finds the end one column further on.
// Returns a description of the first difference, or an empty string.
std::string firstDifferenceFromModel(const std::string& path, std::string_view expectedBytes) {
    std::ostringstream diagnostics;
    FileSource source(path);
    PgnParser parser(source, path, diagnostics);
    std::int64_t line = 1;
    std::int64_t column = 0;
    for (std::size_t i = 0; i <= expectedBytes.size(); ++i) {
        Position expected{'\xFF', line, column + 1, true};
        if (i < expectedBytes.size()) {
            const char byte = expectedBytes[i];
            expected = byte == '\n' ? Position{byte, line + 1, 0, false}
                                    : Position{byte, line, column + 1, false};
        }
        line = expected.line;
        column = expected.column;
        const Position actual = positionOf(parser);
        if (actual != expected) {
            std::ostringstream difference;
            difference << "step " << i << ": expected " << expected << ", got " << actual;
            return difference.str();
        }
        if (i < expectedBytes.size()) parser.advance();
    }
    if (!diagnostics.str().empty()) return "unexpected diagnostics: " + diagnostics.str();
    return "";
}

struct WalkCase {
    const char* name;
    std::string bytes;
    std::vector<Position> positions;  // after construction, then after each advance
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

class PositionWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PositionWalk, GivesEveryByteWithItsLineAndColumn) {
    const WalkCase& walkCase = GetParam();
    TempDir dir;
    const std::string path = dir.write("input.pgn", walkCase.bytes);
    EXPECT_EQ(walk(path, walkCase.positions.size() - 1), walkCase.positions);
}

constexpr char kEnd = '\xFF';

INSTANTIATE_TEST_SUITE_P(
    SmallFiles, PositionWalk,
    ::testing::Values(
        WalkCase{"LineFeedEnded",
                 "ab\n",
                 {{'a', 1, 1, false},
                  {'b', 1, 2, false},
                  {'\n', 2, 0, false},
                  {kEnd, 2, 1, true},
                  {kEnd, 2, 2, true}}},
        WalkCase{"CrLfEndedGivesTheSameAsLineFeed",
                 "ab\r\n",
                 {{'a', 1, 1, false},
                  {'b', 1, 2, false},
                  {'\n', 2, 0, false},
                  {kEnd, 2, 1, true},
                  {kEnd, 2, 2, true}}},
        WalkCase{"LastByteIsNotALineFeed",
                 "ab",
                 {{'a', 1, 1, false}, {'b', 1, 2, false}, {kEnd, 1, 3, true}, {kEnd, 1, 4, true}}},
        WalkCase{"LoneCarriageReturnIsAByteOfItsOwn",
                 "a\rb\n",
                 {{'a', 1, 1, false},
                  {'\r', 1, 2, false},
                  {'b', 1, 3, false},
                  {'\n', 2, 0, false},
                  {kEnd, 2, 1, true}}},
        WalkCase{"CarriageReturnBeforeACrLfPair",
                 "\r\r\n",
                 {{'\r', 1, 1, false}, {'\n', 2, 0, false}, {kEnd, 2, 1, true}}},
        WalkCase{"CarriageReturnAtTheVeryEnd",
                 "a\r",
                 {{'a', 1, 1, false}, {'\r', 1, 2, false}, {kEnd, 1, 3, true}}},
        WalkCase{"FileStartsWithALineFeed",
                 "\nx",
                 {{'\n', 2, 0, false}, {'x', 2, 1, false}, {kEnd, 2, 2, true}}},
        WalkCase{"FileStartsWithACrLfPair",
                 "\r\nx",
                 {{'\n', 2, 0, false}, {'x', 2, 1, false}, {kEnd, 2, 2, true}}},
        WalkCase{"BlankCrLfLines",
                 "\r\n\r\n",
                 {{'\n', 2, 0, false}, {'\n', 3, 0, false}, {kEnd, 3, 1, true}}},
        WalkCase{"EmptyFileIsAtEndAtOnce", "", {{kEnd, 1, 1, true}, {kEnd, 1, 2, true}}},
        WalkCase{
            "ByteFFInTheFileIsNotTheEnd", "\xFF", {{'\xFF', 1, 1, false}, {kEnd, 1, 2, true}}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(PgnParserPositions, EveryByteValueArrivesUnchanged) {
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(static_cast<char>(value));
    TempDir dir;
    EXPECT_EQ(firstDifferenceFromModel(dir.write("all.pgn", bytes), bytes), "");
}

TEST(PgnParserPositions, CrLfAndLineFeedFilesGiveTheSameBytesAndPositions) {
    const std::string lf = "[Event \"x\"]\n\n1. e4 {a\ncomment} e5\n\n\n1-0\n";
    std::string crlf;
    for (const char byte : lf)
        crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    TempDir dir;
    EXPECT_EQ(firstDifferenceFromModel(dir.write("lf.pgn", lf), lf), "");
    EXPECT_EQ(firstDifferenceFromModel(dir.write("crlf.pgn", crlf), lf), "");
}

// Fills the first read chunk but its last byte with CR LF lines, so that `atBoundary` starts
// exactly on the last byte of the chunk. Returns the file's bytes and, through
// `expectedBytes`, what the parser must deliver for them.
std::string fileWithBoundaryAt(std::string_view atBoundary, std::string& expectedBytes) {
    std::string bytes;
    std::string folded;
    for (int move = 1; bytes.size() + 16 <= kReadChunk - 1; ++move) {
        const std::string line = std::to_string(move) + ". e4 e5";
        bytes += line + "\r\n";
        folded += line + "\n";
    }
    const std::string padding(kReadChunk - 1 - bytes.size(), 'x');
    bytes += padding;
    folded += padding;
    bytes += atBoundary;
    expectedBytes = folded;
    return bytes;
}

TEST(PgnParserPositions, CrLfPairSplitAcrossTheReadChunkBoundaryIsFolded) {
    std::string expected;
    std::string bytes = fileWithBoundaryAt("\r\n", expected);
    ASSERT_EQ(bytes[kReadChunk - 1], '\r');
    ASSERT_EQ(bytes[kReadChunk], '\n');
    bytes += "1-0\r\n";
    expected += "\n1-0\n";
    TempDir dir;
    EXPECT_EQ(firstDifferenceFromModel(dir.write("split.pgn", bytes), expected), "");
}

TEST(PgnParserPositions, LoneCarriageReturnAtTheReadChunkBoundaryIsKept) {
    std::string expected;
    std::string bytes = fileWithBoundaryAt("\rz\n", expected);
    ASSERT_EQ(bytes[kReadChunk - 1], '\r');
    expected += "\rz\n";
    TempDir dir;
    EXPECT_EQ(firstDifferenceFromModel(dir.write("lone.pgn", bytes), expected), "");
}

TEST(PgnParserPositions, CarriageReturnEndingAFileOfExactlyOneChunkIsKept) {
    std::string expected;
    const std::string bytes = fileWithBoundaryAt("\r", expected);
    ASSERT_EQ(bytes.size(), kReadChunk);
    expected += "\r";
    TempDir dir;
    EXPECT_EQ(firstDifferenceFromModel(dir.write("last.pgn", bytes), expected), "");
}

TEST(PgnParserPositions, LongFileOverSeveralChunksInBothLineEnds) {
    std::string lf;
    for (int game = 0; lf.size() < 3 * kReadChunk + kReadChunk / 2; ++game) {
        const std::string eco(1, static_cast<char>('A' + game % 5));
        lf += quorvane::testing::makeGame(eco + std::to_string(game % 100));
        if (game % 7 == 0) lf += "{ a comment\nover two lines }\n";
    }
    std::string crlf;
    crlf.reserve(lf.size() * 2);
    for (const char byte : lf)
        crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    TempDir dir;
    EXPECT_EQ(firstDifferenceFromModel(dir.write("long-lf.pgn", lf), lf), "");
    EXPECT_EQ(firstDifferenceFromModel(dir.write("long-crlf.pgn", crlf), lf), "");
}

TEST(PgnParserDiagnostics, LineJoinsMessageAndDetailDirectly) {
    TempDir dir;
    const std::string path = dir.write("my games.pgn", "ab\ncd\n");
    std::ostringstream diagnostics;
    FileSource source(path);
    PgnParser parser(source, path, diagnostics);
    EXPECT_TRUE(parser.ok());
    for (int i = 0; i < 4; ++i)
        parser.advance();  // on 'd', line 2 column 2
    parser.report("unexpected string ", "abc");
    EXPECT_EQ(diagnostics.str(), diagnosticLine(path, 2, 2, "unexpected string abc"));
    EXPECT_FALSE(parser.ok());
}

// One failure gives one line: whatever the reader reports after it follows from the first.
TEST(PgnParserDiagnostics, OnlyTheFirstReportPrintsALineAndOkStaysFalse) {
    TempDir dir;
    const std::string path = dir.write("game.pgn", "\nxy");
    std::ostringstream diagnostics;
    FileSource source(path);
    PgnParser parser(source, path, diagnostics);
    parser.report("symbol expected");
    EXPECT_FALSE(parser.ok());
    // Reporting changes nothing about reading.
    parser.advance();
    EXPECT_EQ(positionOf(parser), (Position{'x', 2, 1, false}));
    parser.report("']' expected");
    EXPECT_FALSE(parser.ok());
    EXPECT_EQ(diagnostics.str(), diagnosticLine(path, 2, 0, "symbol expected"));
}

// Reading /proc/self/mem at offset 0 fails with EIO on Linux, since page 0 is never mapped:
// a real read error, not the end of the file.
TEST(PgnParserDiagnostics, ReadErrorIsReportedAndStopsReading) {
    const std::string path = "/proc/self/mem";
    const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) GTEST_SKIP() << path << " cannot be opened here";
    char byte = 0;
    const ssize_t got = ::read(probe, &byte, 1);
    ::close(probe);
    if (got >= 0) GTEST_SKIP() << "reading " << path << " at offset 0 did not fail here";

    std::ostringstream diagnostics;
    FileSource source(path);
    ASSERT_TRUE(source.isOpen());
    PgnParser parser(source, path, diagnostics);
    EXPECT_TRUE(parser.atEnd());
    EXPECT_FALSE(parser.ok());
    const std::string expected = diagnosticLine(path, 1, 1, "Error reading file");
    EXPECT_EQ(diagnostics.str(), expected);

    // A second read attempt would fail again and print a second line.
    parser.advance();
    EXPECT_EQ(parser.nextToken(), TokenKind::EndOfFile);
    PgnGame game;
    EXPECT_FALSE(game.read(parser));
    EXPECT_TRUE(parser.atEnd());
    EXPECT_FALSE(parser.ok());
    EXPECT_EQ(diagnostics.str(), expected);
}

TEST(PgnParserPositions, LineNumbersDoNotWrapAfterTwoToThe31Lines) {
    constexpr std::int64_t kLineFeeds = std::int64_t{1} << 31;
    testing::PaddedSource source("", kLineFeeds, '\n', "x");
    std::ostringstream diagnostics;
    PgnParser parser(source, "lines", diagnostics);
    EXPECT_EQ(parser.nextToken(), TokenKind::Symbol);
    EXPECT_EQ(parser.tokenText(), "x");
    EXPECT_EQ(parser.line(), kLineFeeds + 1);
    EXPECT_EQ(parser.column(), 2);
    EXPECT_EQ(parser.offset(), static_cast<std::uint64_t>(kLineFeeds) + 1);
    EXPECT_EQ(parser.nextToken(), TokenKind::EndOfFile);
    parser.report("probe");
    EXPECT_EQ(diagnostics.str(), diagnosticLine("lines", 2147483649, 2, "probe"));
}

}  // namespace
}  // namespace quorvane
