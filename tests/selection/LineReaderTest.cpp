/*
 * Checks that LineReader cuts a file into the same numbered lines as PgnParser counts, so that
 * line numbers taken from one hold for the other. A table of byte strings is written to a
 * temporary file, read through LineReader, and compared both with the expected lines and with
 * those rebuilt from the parser's characters. Two further tests cover reads past the end and paths
 * that cannot be read as a file.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pgn/PgnParser.h"
#include "selection/LineReader.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::TempDir;

constexpr std::size_t kBuffer = std::size_t{1} << 20;  // LineReader's read size

std::vector<std::string> readAllLines(const std::string& path) {
    LineReader reader(path);
    EXPECT_TRUE(reader.isOpen());
    std::vector<std::string> lines;
    while (!reader.atEnd())
        lines.emplace_back(reader.readLine());
    // Asked after the loop, so that a list cut short by a read error is not taken for the whole
    // file.
    EXPECT_FALSE(reader.failed());
    return lines;
}

// The lines as the PGN reader sees them: its bytes (CRLF already folded to LF) cut at every
// line feed, so a file of n line feeds has n + 1 lines and its last line is line() at the end.
std::vector<std::string> linesOfThePgnReader(const std::string& path) {
    std::ostringstream diagnostics;
    PgnParser parser(path.c_str(), diagnostics);
    // Starts with one empty line, so that an empty file gives one line and a final line feed opens
    // an empty last one.
    std::vector<std::string> lines(1);
    while (!parser.atEnd()) {
        if (parser.current() == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += parser.current();
        }
        parser.advance();
    }
    EXPECT_EQ(static_cast<std::int64_t>(lines.size()), parser.line());
    EXPECT_EQ(diagnostics.str(), "");
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

std::vector<LineCase> lineCases() {
    // 2^20 - 1 letters fill offsets 0 to 1048574; the CR lands on 1048575 and its LF is the first
    // byte of the next read.
    const std::string beforeBoundary(kBuffer - 1, 'a');  // its CR is the buffer's last byte
    const std::string fillsBuffer(kBuffer - 1, 'b');     // its LF is the buffer's last byte
    return {
        {"LF", "one\ntwo\n", {"one", "two", ""}},
        {"CRLF", "one\r\ntwo\r\n", {"one", "two", ""}},
        {"mixed line ends", "one\r\ntwo\nthree", {"one", "two", "three"}},
        {"CR not before LF is text", "a\rb\r\r\nc\r", {"a\rb\r", "c\r"}},
        {"final line without newline", "one\ntwo", {"one", "two"}},
        {"empty file", "", {""}},
        {"only a newline", "\n", {"", ""}},
        {"blank lines", "\n\r\n\nx\n", {"", "", "", "x", ""}},
        {"CRLF split across the buffer boundary",
         beforeBoundary + "\r\nnext\n",
         {beforeBoundary, "next", ""}},
        {"lone CR at the buffer boundary",
         beforeBoundary + "\rnext\n",
         {beforeBoundary + "\rnext", ""}},
        {"LF at the buffer boundary", fillsBuffer + "\nnext", {fillsBuffer, "next"}},
        {"line longer than the buffer",
         std::string(3 * kBuffer + 7, 'c') + "\r\nend",
         {std::string(3 * kBuffer + 7, 'c'), "end"}},
    };
}

TEST(LineReader, NumbersLinesLikeThePgnReader) {
    TempDir dir;
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("input.pgn", c.bytes);
        const std::vector<std::string> lines = readAllLines(path);
        // Compared through == so that a failure prints the counts below and not lines of
        // megabytes.
        EXPECT_TRUE(lines == c.lines)
            << "read " << lines.size() << " lines, expected " << c.lines.size();
        EXPECT_TRUE(lines == linesOfThePgnReader(path));
    }
}

TEST(LineReader, ReadAfterTheEndYieldsNothingMore) {
    TempDir dir;
    // One line feed makes two lines, "last" and an empty one, so the end is reached after the
    // second read, not the first.
    LineReader reader(dir.write("input.pgn", "last\n"));
    EXPECT_EQ(reader.readLine(), "last");
    EXPECT_FALSE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(reader.readLine(), "");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.failed());
}

TEST(LineReader, MissingFileAndFolderAreNotOpen) {
    TempDir dir;
    EXPECT_FALSE(LineReader(dir.file("missing.pgn")).isOpen());
    // On Linux a folder can be opened for reading although its bytes cannot be read, so a
    // successful open alone does not rule it out.
    EXPECT_FALSE(LineReader(dir.path().string()).isOpen());
}

}  // namespace
}  // namespace quorvane
