// The tokenizer: the kind, text and position of every token, whatever the chunk boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "input/ChunkBuffer.h"
#include "input/FileSource.h"
#include "pgn/PgnParser.h"
#include "pgn/TokenKind.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using namespace std::string_literals;
using quorvane::testing::TempDir;

// Turns a kind into its name by using the enumerator's numeric value as an index, so the table
// must list the names in enumerator order. The TokenKind test at the end pins those values.
const char* kindName(TokenKind kind) {
    static constexpr const char* kNames[] = {
        "String",      "Integer",      "Period",     "Asterisk", "OpenParen", "CloseParen",
        "OpenBracket", "CloseBracket", "EscapeLine", "Nag",      "Symbol",    "EndOfFile"};
    // A negative value would become a huge index here, so the single upper bound check below
    // covers both ends and gives "?".
    const auto index = static_cast<std::size_t>(kind);
    return index < std::size(kNames) ? kNames[index] : "?";
}

// One token as the tokenizer leaves the parser: its kind, `tokenText`, and the position of
// `current` (the first byte after the token).
struct Token {
    TokenKind kind;
    std::string text;
    // A line feed counts as soon as it is the current byte: after the symbol of "1-0\n" the line
    // is already 2.
    std::int64_t line;
    // Columns start at 1, but the column is 0 while the current byte is a line feed. "1-0\n"
    // therefore gives 2:0 for the symbol and 2:1 for the end of the file, once the line feed has
    // been passed.
    std::int64_t column;
    // Compares kind, text, line and column together, so a token of the right kind with leftover
    // text from the wrong token still counts as different.
    bool operator==(const Token&) const = default;
};

// GoogleTest picks this up when a comparison of tokens fails, and the chunk test below uses it to
// build its own messages.
std::ostream& operator<<(std::ostream& out, const Token& token) {
    out << "{" << kindName(token.kind) << " \"";
    for (const char byte : token.text) {
        // Plain char may be signed. Without the conversion a byte such as 0xE9 would be negative
        // and would give a negative index into the hex digits.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value >= 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // The high four bits come first, then the low four: 0xE9 takes digits 14 and 9 and
            // prints as \xE9.
            out << "\\x" << kHex[value >> 4] << kHex[value & 15];
        } else {
            out << byte;
        }
    }
    return out << "\" at " << token.line << ":" << token.column << "}";
}

struct TokenCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // characters that GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    // A std::string rather than a C string, because one of the cases holds a zero byte in the
    // middle.
    std::string input;
    std::vector<Token> tokens;  // up to and including the first EndOfFile
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const TokenCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr TokenKind kString = TokenKind::String;
constexpr TokenKind kInteger = TokenKind::Integer;
constexpr TokenKind kPeriod = TokenKind::Period;
constexpr TokenKind kEscape = TokenKind::EscapeLine;
constexpr TokenKind kNag = TokenKind::Nag;
constexpr TokenKind kSymbol = TokenKind::Symbol;
constexpr TokenKind kEnd = TokenKind::EndOfFile;

// Token text outlives its token. Strings, integers, glyphs and symbols replace it, while periods,
// brackets, parentheses, asterisks, escape lines and the end of the file leave it alone. That is
// why "12." expects the text "12" for the integer, the period and the end alike. An empty string
// or a `$` without digits does replace it, with nothing.
std::vector<TokenCase> tokenCases() {
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: "\x80" joined to "1-0" would read the 1 as part of the number. The `s` suffix on
    // the inputs and texts with \x00 keeps the length. Without it the string would be built from a
    // C string and end before the zero byte.
    return {
        // Nothing but white space and comments.
        {"EmptyInput", "", {{kEnd, "", 1, 1}}},
        {"WhiteSpaceOnly", " \t\n", {{kEnd, "", 2, 1}}},
        {"CommentsOnly", "{c}\n; line\n", {{kEnd, "", 3, 1}}},
        {"BlanksAndCommentsInAnyOrder",
         " {a} ;b\n {c}{d} e",
         {{kSymbol, "e", 2, 10}, {kEnd, "e", 2, 10}}},

        // Termination markers and the line they leave the parser on.
        {"ResultAtEndOfFile", "1-0", {{kSymbol, "1-0", 1, 4}, {kEnd, "1-0", 1, 4}}},
        {"ResultBeforeLineFeed", "1-0\n", {{kSymbol, "1-0", 2, 0}, {kEnd, "1-0", 2, 1}}},
        {"DrawAndBlackWinAreOneSymbolEach",
         "1/2-1/2 0-1",
         {{kSymbol, "1/2-1/2", 1, 8}, {kSymbol, "0-1", 1, 12}, {kEnd, "0-1", 1, 12}}},

        // Escape lines: a '%' in column 1 only.
        {"PercentFirstInFile",
         "%abc\n",
         {{kEscape, "", 1, 2}, {kSymbol, "abc", 2, 0}, {kEnd, "abc", 2, 1}}},
        {"PercentAfterLineFeed",
         "a\n%b",
         {{kSymbol, "a", 2, 0}, {kEscape, "a", 2, 2}, {kSymbol, "b", 2, 3}, {kEnd, "b", 2, 3}}},
        {"PercentAfterCrLf",
         "a\r\n%b",
         {{kSymbol, "a", 2, 0}, {kEscape, "a", 2, 2}, {kSymbol, "b", 2, 3}, {kEnd, "b", 2, 3}}},
        {"PercentAfterBlankBeginsASymbol", " %x", {{kSymbol, "%x", 1, 4}, {kEnd, "%x", 1, 4}}},
        {"PercentInsideALineBeginsASymbol",
         "e4 %",
         {{kSymbol, "e4", 1, 3}, {kSymbol, "%", 1, 5}, {kEnd, "%", 1, 5}}},
        {"PercentAfterLoneCarriageReturnIsNotInColumnOne",
         "a\r%b",
         {{kSymbol, "a", 1, 2}, {kSymbol, "%b", 1, 5}, {kEnd, "%b", 1, 5}}},

        // Comments.
        {"BraceCommentsDoNotNest",
         "{a{b}c}",
         {{kSymbol, "c", 1, 7}, {kSymbol, "}", 1, 8}, {kEnd, "}", 1, 8}}},
        {"BraceCommentSpansLinesAndHoldsSemicolon",
         "{x;\ny}z",
         {{kSymbol, "z", 2, 4}, {kEnd, "z", 2, 4}}},
        {"UnclosedBraceCommentRunsToEndOfFile",
         "e4 {open",
         {{kSymbol, "e4", 1, 3}, {kEnd, "e4", 1, 9}}},
        {"LineCommentToEndOfFile", "e4 ; no newline", {{kSymbol, "e4", 1, 3}, {kEnd, "e4", 1, 16}}},
        {"BraceInsideLineComment", "; {x\ne4", {{kSymbol, "e4", 2, 3}, {kEnd, "e4", 2, 3}}},
        {"LoneCarriageReturnEndsLineComment", "; c\rx", {{kSymbol, "x", 1, 6}, {kEnd, "x", 1, 6}}},
        {"CrLfEndsLineComment", "; c\r\nx", {{kSymbol, "x", 2, 2}, {kEnd, "x", 2, 2}}},

        // Strings.
        {"StringEscapes",
         "\"a\\\"b\\\\c\"d",
         {{kString, "a\"b\\c", 1, 10}, {kSymbol, "d", 1, 11}, {kEnd, "d", 1, 11}}},
        {"LineFeedInsideString",
         "\"a\nb\" x",
         {{kString, "a\nb", 2, 3}, {kSymbol, "x", 2, 5}, {kEnd, "x", 2, 5}}},
        {"UnterminatedString", "\"abc", {{kString, "abc", 1, 5}, {kEnd, "abc", 1, 5}}},
        {"StringEndingInBackslashAtEndOfFile",
         "\"ab\\",
         {{kString, "ab", 1, 5}, {kEnd, "ab", 1, 5}}},
        {"EmptyStringClearsText",
         "x \"\"",
         {{kSymbol, "x", 1, 2}, {kString, "", 1, 5}, {kEnd, "", 1, 5}}},

        // Numeric annotation glyphs.
        {"NagFollowedByLetter",
         "x $a",
         {{kSymbol, "x", 1, 2}, {kNag, "", 1, 4}, {kSymbol, "a", 1, 5}, {kEnd, "a", 1, 5}}},
        {"NagWithDigits", "$12 x", {{kNag, "12", 1, 4}, {kSymbol, "x", 1, 6}, {kEnd, "x", 1, 6}}},
        {"NagAtEndOfFile", "$", {{kNag, "", 1, 2}, {kEnd, "", 1, 2}}},

        // Integers, periods and symbols.
        {"Integer", "12", {{kInteger, "12", 1, 3}, {kEnd, "12", 1, 3}}},
        {"IntegerThenPeriod",
         "12.",
         {{kInteger, "12", 1, 3}, {kPeriod, "12", 1, 4}, {kEnd, "12", 1, 4}}},
        {"DigitsThenLettersAreOneSymbol",
         "12abc",
         {{kSymbol, "12abc", 1, 6}, {kEnd, "12abc", 1, 6}}},
        {"MoveNumberAndThreePeriods",
         "4...",
         {{kInteger, "4", 1, 2},
          {kPeriod, "4", 1, 3},
          {kPeriod, "4", 1, 4},
          {kPeriod, "4", 1, 5},
          {kEnd, "4", 1, 5}}},
        {"ThreePeriods",
         "...",
         {{kPeriod, "", 1, 2}, {kPeriod, "", 1, 3}, {kPeriod, "", 1, 4}, {kEnd, "", 1, 4}}},
        {"CheckPromotionMateAndCastling",
         "Nf3+ e8=Q# O-O-O",
         {{kSymbol, "Nf3+", 1, 5},
          {kSymbol, "e8=Q#", 1, 11},
          {kSymbol, "O-O-O", 1, 17},
          {kEnd, "O-O-O", 1, 17}}},
        {"UnderscoreAndColonContinueASymbol",
         "a_b:c",
         {{kSymbol, "a_b:c", 1, 6}, {kEnd, "a_b:c", 1, 6}}},
        {"ExclamationMarkIsASymbolOfItsOwn",
         "e4!",
         {{kSymbol, "e4", 1, 3}, {kSymbol, "!", 1, 4}, {kEnd, "!", 1, 4}}},
        {"OneByteTokens",
         "()*[]",
         {{TokenKind::OpenParen, "", 1, 2},
          {TokenKind::CloseParen, "", 1, 3},
          {TokenKind::Asterisk, "", 1, 4},
          {TokenKind::OpenBracket, "", 1, 5},
          {TokenKind::CloseBracket, "", 1, 6},
          {kEnd, "", 1, 6}}},
        {"ParenthesesEndSymbols",
         "e4(e5)",
         {{kSymbol, "e4", 1, 3},
          {TokenKind::OpenParen, "e4", 1, 4},
          {kSymbol, "e5", 1, 6},
          {TokenKind::CloseParen, "e5", 1, 7},
          {kEnd, "e5", 1, 7}}},
        {"TagPair",
         "[White \"Kasparov\"]",
         {{TokenKind::OpenBracket, "", 1, 2},
          {kSymbol, "White", 1, 7},
          {kString, "Kasparov", 1, 18},
          {TokenKind::CloseBracket, "Kasparov", 1, 19},
          {kEnd, "Kasparov", 1, 19}}},

        // Bytes 0x80 to 0xFF belong to no class: they begin a symbol, the symbol bytes after
        // them continue it, and they end a symbol before them.
        {"HighByteBeforeNonSymbolByte",
         "\x80 x",
         {{kSymbol, "\x80", 1, 2}, {kSymbol, "x", 1, 4}, {kEnd, "x", 1, 4}}},
        {"HighByteContinuedByResult",
         "\x80"
         "1-0",
         {{kSymbol,
           "\x80"
           "1-0",
           1, 5},
          {kEnd,
           "\x80"
           "1-0",
           1, 5}}},
        {"HighByteEndsASymbol",
         "e4\xE9",
         {{kSymbol, "e4", 1, 3}, {kSymbol, "\xE9", 1, 4}, {kEnd, "\xE9", 1, 4}}},
        {"HighByteEndsAnInteger",
         "12\x80",
         {{kInteger, "12", 1, 3}, {kSymbol, "\x80", 1, 4}, {kEnd, "\x80", 1, 4}}},
        {"Utf8LetterInsideAName",
         "ab\xC3\xA9"
         "cd",
         {{kSymbol, "ab", 1, 3},
          {kSymbol, "\xC3", 1, 4},
          {kSymbol,
           "\xA9"
           "cd",
           1, 7},
          {kEnd,
           "\xA9"
           "cd",
           1, 7}}},
        {"ByteOrderMarkBeforeATag",
         "\xEF\xBB\xBF[",
         {{kSymbol, "\xEF", 1, 2},
          {kSymbol, "\xBB", 1, 3},
          {kSymbol, "\xBF", 1, 4},
          {TokenKind::OpenBracket, "\xBF", 1, 5},
          {kEnd, "\xBF", 1, 5}}},
        {"ByteFFIsNotTheEnd",
         "\xFF\xFF",
         {{kSymbol, "\xFF", 1, 2}, {kSymbol, "\xFF", 1, 3}, {kEnd, "\xFF", 1, 3}}},

        // White space and other control bytes.
        {"LoneCarriageReturnIsWhiteSpace",
         "a\rb",
         {{kSymbol, "a", 1, 2}, {kSymbol, "b", 1, 4}, {kEnd, "b", 1, 4}}},
        {"VerticalTabAndFormFeedAreWhiteSpace",
         "a\vb\fc",
         {{kSymbol, "a", 1, 2}, {kSymbol, "b", 1, 4}, {kSymbol, "c", 1, 6}, {kEnd, "c", 1, 6}}},
        {"OtherControlBytesBeginSymbols",
         "a\x01"
         "b\x00"
         "c"s,
         {{kSymbol, "a", 1, 2},
          {kSymbol,
           "\x01"
           "b",
           1, 4},
          {kSymbol,
           "\x00"
           "c"s,
           1, 6},
          {kEnd,
           "\x00"
           "c"s,
           1, 6}}},
    };
}

// Holds no state; each case builds its own file, source and parser in the test body.
class Tokenizer : public ::testing::TestWithParam<TokenCase> {};

// Writes the input to a real file and reads it through FileSource, collects tokens up to the first
// end of file, and then checks that the end is stable.
TEST_P(Tokenizer, YieldsTokensTextsAndPositions) {
    const TokenCase& tokenCase = GetParam();
    // Declared before the source, so it is destroyed after it and the directory outlasts the
    // reader.
    TempDir dir;
    const std::string path = dir.write("input.pgn", tokenCase.input);
    std::ostringstream diagnostics;
    FileSource source(path);
    // Fatal, because the token comparisons below would mean nothing without an open file.
    ASSERT_TRUE(source.isOpen());
    PgnParser parser(source, path, diagnostics);

    // Advances the parser by one token and takes a snapshot of its state. Later calls overwrite
    // the parser's text and position, so each token needs its own copy.
    auto next = [&parser] {
        // Must run before the three getters, which describe the token read last.
        const TokenKind kind = parser.nextToken();
        return Token{kind, parser.tokenText(), parser.line(), parser.column()};
    };
    std::vector<Token> tokens;
    // Allows up to three tokens more than expected, so a tokenizer that never reaches the end
    // fails the comparison instead of looping forever. With two expected tokens the loop stops
    // after five at the latest. It runs at least once, so `tokens` has a last element below.
    while (tokens.size() <= tokenCase.tokens.size() + 2) {
        tokens.push_back(next());
        if (tokens.back().kind == TokenKind::EndOfFile) break;
    }
    // Compares the lengths too, so a missing or surplus token fails as well. It is not fatal, and
    // the checks of the end still run.
    EXPECT_EQ(tokens, tokenCase.tokens);

    // EndOfFile again on every further call, with nothing else changed.
    const Token last = tokens.back();
    // Equality covers the leftover text and the position, so a repeated call may neither clear the
    // text nor move the column.
    EXPECT_EQ(next(), last);
    EXPECT_EQ(next(), last);
    EXPECT_TRUE(parser.atEnd());
    // Reaching the end is not an error, not even inside an open string or comment.
    EXPECT_TRUE(parser.ok());
    // Unterminated strings, unclosed comments and stray bytes are all among the cases, and at this
    // level none of them may produce a message.
    EXPECT_EQ(diagnostics.str(), "");
}

// Makes one test per table row, so a failing case is reported by name and can be run alone with a
// filter.
INSTANTIATE_TEST_SUITE_P(Cases, Tokenizer, ::testing::ValuesIn(tokenCases()),
                         [](const ::testing::TestParamInfo<TokenCase>& info) {
                             return std::string(info.param.name);
                         });

// The parser reads the file in chunks of this size.
constexpr std::size_t kReadChunk = kChunkSize;  // the reader's chunk

// Every token of the file up to the first EndOfFile (or a bound that only a fault reaches).
std::vector<Token> tokensOf(const std::string& path, std::size_t bound) {
    // Collected only because the parser needs somewhere to write; this helper does not look at it.
    std::ostringstream diagnostics;
    FileSource source(path);
    PgnParser parser(source, path, diagnostics);
    std::vector<Token> tokens;
    // The bound must be above zero, since the callers use the last element of the result. They
    // pass the text size plus two: a token other than the end takes at least one byte, so a text
    // of n bytes gives at most n tokens and one end, which fits.
    while (tokens.size() < bound) {
        const TokenKind kind = parser.nextToken();
        tokens.push_back(Token{kind, parser.tokenText(), parser.line(), parser.column()});
        // The end is kept in the list, so its position is compared as well.
        if (kind == TokenKind::EndOfFile) break;
    }
    return tokens;
}

// Line feeds in front of the text move every token down by as many lines and leave the
// columns alone, so the text read after them must give the tokens it gives alone, shifted.
// Sliding the text over the end of the first chunk puts that boundary on each of its bytes:
// inside symbols, strings, comments, a CR LF pair, and right before a '%' in column 1.
TEST(TokenizerAcrossChunks, BoundaryOnAnyByteChangesNoToken) {
    // One text with many kinds of construct, ending in an open string so that the boundary also
    // falls in a token cut off by the end of the file. It must not be longer than a chunk, or the
    // subtraction in the loop would wrap around.
    const std::string text =
        "{brace\r\ncomment} Nf3+ \"str\\\"ing\" $123 ; line\r\n%esc (x)\r\n1/2-1/2 12. "
        "e8=Q# \x80"
        "1-0 e4\xE9 a\rb\r\n\t\v\f* [ ] ( ) 12345678 }x { {} \"open";
    TempDir dir;
    // The reference reading, with no line feeds in front.
    const std::vector<Token> alone = tokensOf(dir.write("alone.pgn", text), text.size() + 2);
    // Shows that the reference reached its end and was not cut off by the bound; otherwise every
    // comparison below would rest on a partial list.
    ASSERT_EQ(alone.back().kind, TokenKind::EndOfFile);

    // Gathers one line per failing shift, so a single run shows which boundaries matter instead of
    // stopping at the first.
    std::string failures;
    // Both ends count. At 0 the whole text lies in the second chunk, and at the text size the
    // first chunk ends exactly where the file does.
    for (std::size_t inFirstChunk = 0; inFirstChunk <= text.size(); ++inFirstChunk) {
        // The line feeds and the leading bytes of the text together fill one chunk. With 3 bytes
        // in it, the first chunk ends after "{br" and the comment continues in the second.
        const std::size_t lineFeeds = kReadChunk - inFirstChunk;
        std::vector<Token> expected = alone;
        for (Token& token : expected)
            token.line += static_cast<std::int64_t>(lineFeeds);
        // Each round writes the same file name again, so the directory holds two files however
        // long the text is.
        const std::string path = dir.write("shifted.pgn", std::string(lineFeeds, '\n') + text);
        const std::vector<Token> actual = tokensOf(path, text.size() + 2);
        // Runs to the longer of the two lists, so that a missing token and a surplus one are both
        // noticed.
        for (std::size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
            // The size checks come first because either index may be past the end of its list.
            if (i < actual.size() && i < expected.size() && actual[i] == expected[i]) continue;
            std::ostringstream failure;
            failure << inFirstChunk << " bytes in the first chunk: token " << i << " is ";
            if (i < actual.size())
                failure << actual[i];
            else
                failure << "missing";
            failure << ", expected ";
            if (i < expected.size())
                failure << expected[i];
            else
                failure << "none";
            // Only the first difference of each shift is kept: once a token is wrong, those after
            // it are often wrong as a consequence.
            failures += failure.str() + "\n";
            break;
        }
    }
    EXPECT_EQ(failures, "");
}

// Ties each kind to its number, on which the name table above depends: Nag must stay 9 to be
// printed as "Nag". Adding or moving a kind means updating this list, the count in the loop and
// the names together.
TEST(TokenKind, NumericValuesAreFixed) {
    const TokenKind inOrder[] = {
        TokenKind::String,      TokenKind::Integer,      TokenKind::Period,
        TokenKind::Asterisk,    TokenKind::OpenParen,    TokenKind::CloseParen,
        TokenKind::OpenBracket, TokenKind::CloseBracket, TokenKind::EscapeLine,
        TokenKind::Nag,         TokenKind::Symbol,       TokenKind::EndOfFile};
    for (int value = 0; value < 12; ++value) {
        EXPECT_EQ(static_cast<int>(inOrder[value]), value) << kindName(inOrder[value]);
    }
}

}  // namespace
}  // namespace quorvane
