// nextGameToken skips most tokens straight in the read buffer. It must give exactly what
// nextToken gives once the tokens a game reader ignores are dropped: the same kinds, texts
// and positions, wherever the chunk boundaries fall.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/FileSource.h"
#include "pgn/IgnoredTokens.h"
#include "pgn/PgnParser.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using quorvane::testing::TempDir;

// Each text is written to a file and read twice from its first byte, once with nextToken plus the
// isIgnoredInGame filter and once with nextGameToken. Both readings become lists of these records,
// closed by an end of file record, and expectSameTokens compares them one by one. The defaulted
// equality covers all four fields, so a token with the right text at the wrong position still
// fails. The two tests differ only in their input: many short texts, then a few long ones with big
// comments inserted.
struct Seen {
    TokenKind kind;
    std::string text;
    std::int64_t line;
    std::int64_t column;
    bool operator==(const Seen&) const = default;
};

// Must run before the next token is read, since text and position come from the parser's present
// state. Kinds other than String and Symbol get an empty text, so whatever tokenText holds for
// them cannot make two equal tokens differ.
Seen seen(const PgnParser& parser, TokenKind kind) {
    const bool hasText = kind == TokenKind::String || kind == TokenKind::Symbol;
    return {kind, hasText ? parser.tokenText() : std::string(), parser.line(), parser.column()};
}

std::vector<Seen> filteredTokens(const std::string& path) {
    std::ostringstream quiet;
    FileSource source(path);
    PgnParser parser(source, path, quiet);
    std::vector<Seen> tokens;
    for (TokenKind kind; (kind = parser.nextToken()) != TokenKind::EndOfFile;) {
        // The filter sees the text as well as the kind, and it is asked here, outside the parser,
        // so this list does not depend on how nextGameToken skips.
        if (!isIgnoredInGame(kind, parser.tokenText())) tokens.push_back(seen(parser, kind));
    }
    // The loop ends before the end of file is stored, so it is added here. Its position shows
    // whether ignored tokens after the last kept one were counted correctly, and a text of ignored
    // tokens alone still has one record to compare.
    tokens.push_back(seen(parser, TokenKind::EndOfFile));
    return tokens;
}

std::vector<Seen> gameTokens(const std::string& path) {
    std::ostringstream quiet;
    FileSource source(path);
    PgnParser parser(source, path, quiet);
    std::vector<Seen> tokens;
    // Nothing is filtered here: an ignorable token that nextGameToken lets through becomes an
    // extra record and fails the comparison.
    for (TokenKind kind; (kind = parser.nextGameToken()) != TokenKind::EndOfFile;) {
        tokens.push_back(seen(parser, kind));
    }
    tokens.push_back(seen(parser, TokenKind::EndOfFile));
    return tokens;
}

void expectSameTokens(const std::string& path) {
    const std::vector<Seen> expected = filteredTokens(path);
    const std::vector<Seen> actual = gameTokens(path);
    // A fatal check, because the loop below indexes both lists by the expected size.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(actual[i], expected[i])
            << "token " << i << ": kind " << static_cast<int>(actual[i].kind) << " at "
            << actual[i].line << ":" << actual[i].column << ", expected kind "
            << static_cast<int>(expected[i].kind) << " at " << expected[i].line << ":"
            << expected[i].column;
    }
}

// Pieces that meet each other in every order: moves, markers and near-markers, comments
// with line ends inside, both line ends, lone carriage returns, high bytes, and every byte
// that starts a token of its own.
const std::vector<std::string>& pieces() {
    // Built once, so the returned reference stays valid for every call. The last entry is two
    // adjacent literals because a hex escape takes in all hex digits that follow it; written as
    // one, the 1 of the marker would become part of the escape.
    static const std::vector<std::string> kPieces = {" ",
                                                     "  ",
                                                     "\n",
                                                     "\r\n",
                                                     "\r",
                                                     "\t",
                                                     "\v\f",
                                                     "1.",
                                                     "12.",
                                                     "...",
                                                     "e4",
                                                     "Nf3+",
                                                     "O-O-O",
                                                     "e8=Q#",
                                                     "1-0",
                                                     "0-1",
                                                     "1/2-1/2",
                                                     "*",
                                                     "1-00",
                                                     "10-1",
                                                     "1/2-1",
                                                     "-1-0",
                                                     "{c}",
                                                     "{a\nb}",
                                                     "{\r\n}",
                                                     "{\n\r\nz\n}",
                                                     "{{x}",
                                                     "}",
                                                     ";x\n",
                                                     ";y\r",
                                                     "%esc\n",
                                                     "%",
                                                     "$12",
                                                     "$",
                                                     "(",
                                                     ")",
                                                     "[",
                                                     "]",
                                                     "\"s\"",
                                                     "\"a\\\"b\"",
                                                     "!",
                                                     "?!",
                                                     "\x80",
                                                     "\xff",
                                                     "\xe9t",
                                                     "x\x80",
                                                     "\x80"
                                                     "1-0"};
    return kPieces;
}

// Appends whole pieces until the length is reached, so the result can be up to 6 bytes longer than
// asked, the longest piece having 7.
std::string randomText(std::mt19937& engine, std::size_t bytes) {
    // Both bounds of the distribution are inclusive, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, pieces().size() - 1);
    std::string text;
    while (text.size() < bytes)
        text += pieces()[pick(engine)];
    return text;
}

TEST(GameTokens, MatchFilteredTokensOnShortRandomTexts) {
    TempDir dir;
    // The fixed seed makes a failing round repeatable. The engine lives outside the loop, so each
    // round continues the sequence instead of repeating the same text.
    std::mt19937 engine(20261222U);
    for (int round = 0; round < 400; ++round) {
        // The requested length runs from 1 to 97 and starts again: round 96 asks for 97 bytes,
        // round 97 for 1.
        const std::string path = dir.write("short.pgn", randomText(engine, 1 + round % 97));
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameTokens(path);
        // A fatal assertion in expectSameTokens returns only from that function, so the loop has
        // to stop itself.
        if (HasFatalFailure()) return;
    }
}

// Texts of a few chunks, so that tokens, comments and line ends straddle chunk boundaries.
TEST(GameTokens, MatchFilteredTokensAcrossReadChunks) {
    TempDir dir;
    std::mt19937 engine(7U);
    for (int round = 0; round < 6; ++round) {
        // 5 << 19 is 2,621,440 bytes, and every round asks for 4,099 more than the one before.
        std::string text = randomText(engine, (std::size_t{5} << 19) + round * 4099);
        // Long comments as in engine output, some of them across a chunk boundary.
        for (std::size_t at = 1000 + round; at < text.size(); at += 300007) {
            // Each insertion adds 29,004 bytes, less than the step of 300,007, so the next one
            // lands behind it. It may split a piece or fall inside an open comment, which is fine
            // because both readers get the same bytes. The size is read again on each pass, so
            // round 0 makes ten insertions.
            text.insert(at, "{" + std::string(20000, 'x') + "\n\n" + std::string(9000, 'y') + "}");
        }
        const std::string path = dir.write("long.pgn", text);
        SCOPED_TRACE("round " + std::to_string(round));
        expectSameTokens(path);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace quorvane
