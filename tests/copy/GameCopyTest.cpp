// copyGameRanges: which input bytes reach the output, how line ends are written, and what a
// failing or shortened input gives. Ranges are stated as the lines they cover.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "copy/GameCopy.h"
#include "input/FileSource.h"
#include "input/MemorySource.h"
#include "pgn/PgnParser.h"
#include "support/CopiedRanges.h"
#include "support/FailingSource.h"
#include "support/SpanLines.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::Copied;
using testing::copyOf;
using testing::Lines;
using testing::numberedLines;
using testing::SpanLines;

// Chunk sizes that put a chunk boundary on every byte of the small cases, and the real one.
const std::vector<std::size_t> kChunkSizes = {1, 2, 3, 5, 7, 64, kChunkSize};

std::vector<GameSpan> rangesOf(std::string_view input, const std::vector<Lines>& lines) {
    const SpanLines numbering(input);
    std::vector<GameSpan> ranges;
    for (const Lines& span : lines)
        ranges.push_back(numbering.rangeOf(span));
    std::sort(ranges.begin(), ranges.end(),
              [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
    return ranges;
}

// All spans go in as a single run, so the merging of several runs is left to the test that calls
// copyOf directly.
Copied copyLines(std::string_view input, const std::vector<Lines>& lines,
                 std::size_t chunkSize = kChunkSize) {
    MemorySource source(input);
    return copyOf(source, {rangesOf(input, lines)}, chunkSize);
}

// Spans count lines from 1 and include both ends: {7, 7} is one line, and a span whose last line
// is below its first, such as {6, 5}, covers none.
struct CopyCase {
    const char* name;
    std::string input;
    std::vector<Lines> spans;
    std::string expected;
};

TEST(GameCopy, CopiesTheChosenLinesInInputOrder) {
    const std::string fifteen = numberedLines(1, 15);
    const std::vector<CopyCase> cases = {
        {"spans given out of order",
         fifteen,
         {{9, 12}, {3, 5}},
         numberedLines(3, 5) + numberedLines(9, 12)},
        {"consecutive games", fifteen, {{5, 9}, {1, 4}}, numberedLines(1, 9)},
        {"one-line span", fifteen, {{7, 7}}, "line 7\n"},
        {"last line of the file", fifteen, {{14, 15}}, numberedLines(14, 15)},
        {"final line without newline", "line 1\nline 2\nline 3", {{2, 3}}, "line 2\nline 3\n"},
        {"span reaching the empty line after the final newline",
         fifteen,
         {{13, 16}},
         numberedLines(13, 15) + "\n"},
        {"CRLF lines are written with LF", "a\r\nb\r\nc\r\nd\r\n", {{2, 3}}, "b\nc\n"},
        {"a CR not before LF is text", "a\rb\r\nc\r\n", {{1, 1}}, "a\rb\n"},
        {"CRs before a CR LF", "a\r\r\r\nb\n", {{1, 2}}, "a\r\r\nb\n"},
        {"a CR at the very end is kept", "a\nb\r", {{2, 2}}, "b\r\n"},
        {"no span", fifteen, {}, ""},
    };
    for (const CopyCase& c : cases) {
        // With chunks of one byte the CR and LF of a pair arrive in separate reads, so a CR at the
        // end of a chunk cannot be judged until the next byte, or the end of the input, is known.
        // The output must not depend on the chunk size.
        for (const std::size_t chunkSize : kChunkSizes) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunkSize));
            const Copied copied = copyLines(c.input, c.spans, chunkSize);
            EXPECT_EQ(copied.result, CopyResult::Copied);
            EXPECT_EQ(copied.bytes, c.expected);
        }
    }
}

// A game that ends on the line on which the game before it ended covers no line; it must not
// cost a line of its neighbours.
TEST(GameCopy, EmptySpansLoseNoLine) {
    const std::vector<CopyCase> cases = {
        {"empty span listed after the span with its first line",
         numberedLines(1, 15),
         {{6, 8}, {6, 5}, {3, 5}},
         numberedLines(3, 8)},
        {"two empty spans in a row",
         numberedLines(1, 15),
         {{9, 12}, {6, 5}, {6, 5}, {6, 8}, {3, 5}},
         numberedLines(3, 12)},
        {"empty span between two chosen spans",
         numberedLines(1, 15),
         {{9, 12}, {6, 5}, {3, 5}},
         numberedLines(3, 5) + numberedLines(9, 12)},
        {"empty span last", numberedLines(1, 15), {{13, 12}, {9, 12}}, numberedLines(9, 12)},
        {"only empty spans", numberedLines(1, 15), {{6, 5}, {6, 5}}, ""},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copyLines(c.input, c.spans).bytes, c.expected);
    }
}

// The groups' runs are each in input order; the copy merges them.
TEST(GameCopy, MergesSortedRunsIntoInputOrder) {
    const std::string input = numberedLines(1, 20);
    MemorySource source(input);
    const Copied copied = copyOf(source, {rangesOf(input, {{2, 3}, {11, 11}}),
                                          rangesOf(input, {{1, 1}, {7, 9}, {20, 20}}),
                                          {},
                                          rangesOf(input, {{4, 6}})});
    EXPECT_EQ(copied.result, CopyResult::Copied);
    EXPECT_EQ(copied.bytes, numberedLines(1, 9) + "line 11\nline 20\n");
}

// The lines the PGN reader numbers, written back whole, give each line with one line feed.
TEST(GameCopy, WritesTheLinesThePgnReaderNumbers) {
    const std::string beforeBoundary(kChunkSize - 1, 'a');  // its CR is a chunk's last byte
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"LF", "one\ntwo\n"},
        {"CRLF", "one\r\ntwo\r\n"},
        {"mixed line ends", "one\r\ntwo\nthree"},
        {"CR not before LF is text", "a\rb\r\r\nc\r"},
        {"only a newline", "\n"},
        {"blank lines", "\n\r\n\nx\n"},
        {"CRLF split across the chunk boundary", beforeBoundary + "\r\nnext\n"},
        {"lone CR at the chunk boundary", beforeBoundary + "\rnext\n"},
        {"line longer than the chunk", std::string(3 * kChunkSize + 7, 'c') + "\r\nend"},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        MemorySource source(input);
        std::ostringstream quiet;
        PgnParser parser(source, "input", quiet);
        std::string expected;
        // The parser is run to its end for two results: the text as it delivers it, and the number
        // of the last line, which the copy then uses to cover the whole input.
        for (; !parser.atEnd(); parser.advance())
            expected += parser.current();
        expected += '\n';  // the last line, which has none
        // An input that ends in a newline has an empty last line, which counts too: a lone newline
        // is two lines and is copied as two line feeds.
        const Copied copied = copyLines(input, {{1, parser.line()}});
        // Comparing inside EXPECT_TRUE keeps a failure from printing both texts, which here can be
        // longer than three chunks; the size is reported instead.
        EXPECT_TRUE(copied.bytes == expected) << "copied " << copied.bytes.size() << " bytes";
    }
}

TEST(GameCopy, AReadErrorStopsTheCopy) {
    const std::string input = numberedLines(1, 15);
    testing::FailingSource source(input, testing::FailingSource::kNever,
                                  numberedLines(1, 10).size());
    EXPECT_EQ(copyOf(source, {rangesOf(input, {{3, 5}, {9, 12}})}, 4).result,
              CopyResult::ReadError);
}

TEST(GameCopy, AnInputShorterThanItsRangesIsNoticed) {
    const std::string fifteen = numberedLines(1, 15);
    // The ranges are computed from the full fifteen lines, while the source holds only what
    // remains. Cut between the spans, the input has 49 bytes and the second range starts at byte
    // 56: the first range can be copied in full, yet the result must still be InputEnded.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"emptied", ""},
        {"cut inside the first span", numberedLines(1, 4)},
        {"cut between the spans", numberedLines(1, 7)},
        {"cut inside the last span", numberedLines(1, 10)},
        {"cut inside the last span, no final newline", numberedLines(1, 10) + "line 11"},
    };
    for (const auto& [name, remaining] : cases) {
        SCOPED_TRACE(name);
        MemorySource source(remaining);
        EXPECT_EQ(copyOf(source, {rangesOf(fifteen, {{9, 12}, {3, 5}})}).result,
                  CopyResult::InputEnded);
    }
}

}  // namespace
}  // namespace quorvane
