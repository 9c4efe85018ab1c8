// PgnParser: the exact PGN reader's positions, tokens and diagnostics.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "input/InputOpener.h"
#include "pgn/RefusalReason.h"
#include "pgn/TokenKind.h"

namespace quorvane {

// Where a reader starts: the byte offset of the source's first byte, and the line and column
// counters as they stand before that byte is read. A whole file starts at {0, 1, 0}.
struct ReadPosition {
    std::uint64_t offset = 0;
    std::int64_t line = 1;
    std::int64_t column = 0;
};

// A diagnostic as the reader reported it: the position printed, the message and its detail.
struct Diagnostic {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string message;
    std::string detail;
    // Why the game was refused; empty for a failed read of the input.
    std::optional<RefusalReason> reason;
};

// The byte source of the PGN reader and its tokenizer. It hands out the file one lookahead
// byte at a time (`current`), keeps that byte's `line` and `column`, and prints diagnostics
// in the reader's one fixed line format.
//
// The source is read in chunks into a buffer of its own; `advance` is inline and only leaves
// the fast path when the buffer runs dry or a carriage return needs its successor. `fileName`
// is the name the diagnostics print.
// Told what skipBlanks passes over, piece by piece: a run of white space, a line comment or
// a brace comment, with the line feeds it passed.
class BlankObserver {
  public:
    virtual ~BlankObserver() = default;
    virtual void passed(bool braceComment, std::int64_t lineFeeds) = 0;
};

class PgnParser {
  public:
    PgnParser(ByteSource& source, std::string fileName, std::ostream& diagnostics = std::cerr,
              ReadPosition start = {}, std::size_t chunkSize = kChunkSize);

    PgnParser(const PgnParser&) = delete;
    PgnParser& operator=(const PgnParser&) = delete;

    bool atEnd() const { return atEnd_; }

    // Position of `current`: line from 1; column from 1, and 0 when `current` is a line feed
    // (a line feed counts as column 0 of the line it opens). 64-bit, because large exports
    // exceed 2^31 lines.
    std::int64_t line() const { return line_; }
    std::int64_t column() const { return column_; }
    char current() const { return current_; }
    // Byte offset of `current` in the source; at the end, the number of bytes read. A line
    // feed folded from a carriage return and a line feed stands at the line feed.
    std::uint64_t offset() const { return atEnd_ ? buffer_.offset() : chunkOffsetOf(cursor_ - 1); }
    const std::string& tokenText() const { return tokenText_; }
    const std::string& fileName() const { return fileName_; }
    // False once any diagnostic has been printed (since the last `clearDiagnostic`).
    bool ok() const { return ok_; }
    // The diagnostic that made `ok` false.
    const Diagnostic& diagnostic() const { return diagnostic_; }
    // For a caller that reads on past a refused game: `ok` is true again, and the next
    // diagnostic is taken as the first. Reading itself never depends on `ok`.
    void clearDiagnostic() { ok_ = true; }
    // True once a read of the source has failed; the reader then stops as at the end.
    bool readFailed() const { return readFailed_; }
    // The line and column of the '{' of a brace comment that the input ended inside, for a
    // reader that tells what an unfinished game lacks; 0 and 0 until the input has.
    std::int64_t unclosedCommentLine() const { return unclosedCommentLine_; }
    std::int64_t unclosedCommentColumn() const { return unclosedCommentColumn_; }

    // Reads the next byte into `current`. A carriage return directly before a line feed is
    // dropped, so CRLF and LF files give the same bytes and positions. At the end `current`
    // is 0xFF and `atEnd` stays true.
    void advance();

    // Looks for the end of the line of `current`: the offset just past the line feed that
    // ends it, or one past the end of the input for a last line with no line feed. The answer
    // is there at once when that line feed is buffered, otherwise once the reader has read
    // past it; `lineEnd` gives it from then on, until the next request.
    void requestLineEnd();
    std::optional<std::uint64_t> lineEnd() const { return lineEnd_; }
    // Reads on, without tokenizing and without reporting, until the line end asked for is
    // known: for games accepted on the line on which a diagnostic then stopped the reading.
    // A failing read counts as the end of the input here. The parser reads nothing else
    // afterwards.
    void readOnToLineEnd();

    // Prints "info string PGN-Parser: file <name> line <l> char <c>: <message><detail>".
    void report(const char* message, const char* detail = nullptr);
    // The same for a refused game, with its reason's message.
    void report(RefusalReason reason, const char* detail = nullptr);

    // Tokenizer.
    TokenKind nextToken();
    // The next token that a game reader acts on: as nextToken, but passing over the tokens
    // isIgnoredInGame names, runs of them straight in the buffer. `tokenText` is only set for
    // the token returned.
    TokenKind nextGameToken();
    void skipBlanks(BlankObserver* observer = nullptr);
    void readString();
    void readNag();
    TokenKind readSymbol();

  private:
    // The line feeds passed so far, give or take a constant: `current` is not passed yet,
    // though a line feed there already counts in `line`.
    std::int64_t lineFeedsPassed() const { return line_ - (current_ == '\n' && !atEnd_ ? 1 : 0); }
    bool refill();
    void reportReadError();
    void settleLineEndIn(const char* from);
    std::uint64_t chunkOffsetOf(const char* byte) const {
        return buffer_.offset() + static_cast<std::uint64_t>(byte - buffer_.begin());
    }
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

    ByteSource& source_;
    std::int64_t line_;
    std::int64_t column_;
    std::string fileName_;
    std::string tokenText_;
    char current_ = 0;
    bool ok_ = true;
    bool readFailed_ = false;
    std::int64_t unclosedCommentLine_ = 0;
    std::int64_t unclosedCommentColumn_ = 0;
    Diagnostic diagnostic_;

    ChunkBuffer buffer_;
    const char* cursor_ = nullptr;  // the byte after `current`
    const char* limit_ = nullptr;
    bool atEnd_ = false;
    bool streamDone_ = false;  // end of file seen or read failed: never read again
    bool lineEndWanted_ = false;
    bool quietReads_ = false;
    std::optional<std::uint64_t> lineEnd_;
    std::ostream& diagnostics_;
};

// The reader's one line format: "info string PGN-Parser: file <name> line <l> char <c>:
// <message><detail>".
void writeDiagnostic(std::ostream& out, const std::string& fileName, std::int64_t line,
                     std::int64_t column, const char* message, const char* detail = nullptr);

// Why an input could not be opened: a refusal (an archive to unpack first) as the line "Input
// file <name> <refusal>", any other reason as the reader's diagnostic at line 1, char 0.
void reportUnopenedInput(std::ostream& out, const std::string& fileName, const OpenedInput& opened);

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
