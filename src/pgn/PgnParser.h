#pragma once

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "pgn/InputFile.h"
#include "pgn/TokenKind.h"

namespace quorvane {

// The byte source of the PGN reader and its tokenizer. It hands out the file one lookahead
// byte at a time (`current`), keeps that byte's `line` and `column`, and prints diagnostics
// in the reader's one fixed line format.
//
// The file is read in large chunks into a buffer of its own; `advance` is inline and only
// leaves the fast path when the buffer runs dry or a carriage return needs its successor.
class PgnParser {
  public:
    explicit PgnParser(const char* fileName, std::ostream& diagnostics = std::cerr);

    PgnParser(const PgnParser&) = delete;
    PgnParser& operator=(const PgnParser&) = delete;

    bool isOpen() const { return stream_.isOpen(); }
    bool atEnd() const { return atEnd_; }

    // Position of `current`: line from 1; column from 1, and 0 when `current` is a line feed
    // (a line feed counts as column 0 of the line it opens). 64-bit, because large exports
    // exceed 2^31 lines.
    std::int64_t line() const { return line_; }
    std::int64_t column() const { return column_; }
    char current() const { return current_; }
    const std::string& tokenText() const { return tokenText_; }
    const std::string& fileName() const { return fileName_; }
    // False once any diagnostic has been printed.
    bool ok() const { return ok_; }

    // Reads the next byte into `current`. A carriage return directly before a line feed is
    // dropped, so CRLF and LF files give the same bytes and positions. At the end `current`
    // is 0xFF and `atEnd` stays true.
    void advance();

    // Prints "info string PGN-Parser: file <name> line <l> char <c>: <message><detail>".
    void report(const char* message, const char* detail = nullptr);

    // Tokenizer.
    TokenKind nextToken();
    // The next token that a game reader acts on: as nextToken, but passing over every
    // Integer, Period and Nag and every Symbol that is not a termination marker. Those are
    // nearly all of a file's tokens, so runs of them are skipped straight in the buffer.
    // `tokenText` is only set for the token returned.
    TokenKind nextGameToken();
    void skipBlanks();
    void readString();
    void readNag();
    TokenKind readSymbol();

  private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

    bool refill();
    char foldCarriageReturn();
    // Consumes the buffered bytes up to `end` exactly as that many `advance` calls would,
    // without looking at each: the bulk path for runs of blanks, comments and symbols.
    void consumeBuffered(const char* end);
    // The same for bytes known to hold no line feed (symbols, string text): only the
    // column moves.
    void consumeBufferedInLine(const char* end);
    // Moves the position (line, column) of the buffered byte `from` to the later byte `to`.
    static void movePosition(const char* from, const char* to, std::int64_t& line,
                             std::int64_t& column);
    template <typename Predicate>
    const char* bufferedRunEnd(Predicate inRun) const;
    void skipWhiteSpaceRun();
    void skipLineComment();
    void skipBraceComment();
    void skipIgnorableTokensInBuffer();

    InputFile stream_;
    std::int64_t line_ = 1;
    std::int64_t column_ = 0;
    std::string fileName_;
    std::string tokenText_;
    char current_ = 0;
    bool ok_ = true;

    std::unique_ptr<char[]> buffer_;  // one byte before each chunk, then the chunk
    const char* cursor_ = nullptr;    // the byte after `current`
    const char* limit_ = nullptr;
    bool atEnd_ = false;
    bool streamDone_ = false;  // end of file seen or read failed: never read again
    std::ostream& diagnostics_;
};

inline void PgnParser::advance() {
    ++column_;
    if (cursor_ == limit_ && !refill()) {
        current_ = '\xFF';
        atEnd_ = true;
        return;
    }
    char c = *cursor_++;
    if (c == '\r') c = foldCarriageReturn();
    current_ = c;
    if (c == '\n') {
        ++line_;
        column_ = 0;
    }
}

// A folded carriage return needs no care here: it is always followed by the line feed that
// resets the column, and one at the very end of the range is delivered as itself until the
// next `advance` folds nothing and reads the line feed as its own byte, which ends the same.
inline void PgnParser::consumeBuffered(const char* end) {
    if (end == cursor_) return;
    movePosition(cursor_ - 1, end - 1, line_, column_);
    current_ = end[-1];
    cursor_ = end;
}

inline void PgnParser::consumeBufferedInLine(const char* end) {
    if (end == cursor_) return;
    column_ += end - cursor_;
    current_ = end[-1];
    cursor_ = end;
}

inline void PgnParser::movePosition(const char* from, const char* to, std::int64_t& line,
                                    std::int64_t& column) {
    const std::int64_t lineFeeds = std::count(from + 1, to + 1, '\n');
    if (lineFeeds == 0) {
        column += to - from;
        return;
    }
    line += lineFeeds;
    const auto rbegin = std::make_reverse_iterator(to + 1);
    column = std::find(rbegin, std::make_reverse_iterator(from + 1), '\n') - rbegin;
}

template <typename Predicate>
inline const char* PgnParser::bufferedRunEnd(Predicate inRun) const {
    const char* end = cursor_;
    while (end != limit_ && inRun(*end))
        ++end;
    return end;
}

}  // namespace quorvane
