// PgnTokenizer: the one PGN token reader, over a buffer of bytes with their positions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "pgn/RefusalReason.h"
#include "pgn/TokenKind.h"

namespace quorvane {

class GameObserver;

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

// Where a diagnostic stands as it is printed: its line and column.
struct DiagnosticPlace {
    std::int64_t line = 0;
    std::int64_t column = 0;

    friend bool operator==(const DiagnosticPlace&, const DiagnosticPlace&) = default;
};

// Where a token's first byte stands.
struct TokenStart {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::uint64_t offset = 0;
};

// Told what skipBlanks passes over, piece by piece: a run of white space, a line comment or
// a brace comment, with the line feeds it passed.
class BlankObserver {
  public:
    virtual ~BlankObserver() = default;
    virtual void passed(bool braceComment, std::int64_t lineFeeds) = 0;
};

// The tokens of PGN text, read from a buffer one lookahead byte at a time (`current`), with
// that byte's `line` and `column` and its offset in the input. The bytes are all in memory
// (the public constructor), or handed over piece by piece by a reader of a stream
// (PgnParser), which `refill` asks for more. A carriage return directly before a line feed
// is dropped, so CRLF and LF text give the same tokens and positions.
//
// The tokenizer never fails; a game reader reports what it finds wrong through `report`,
// which keeps the first diagnostic (see `ok`) and hands it to `diagnosed`.
class PgnTokenizer {
  public:
    // Over `bytes`, which stand at `start` of an input.
    explicit PgnTokenizer(std::string_view bytes, ReadPosition start = {});
    virtual ~PgnTokenizer() = default;
    PgnTokenizer(const PgnTokenizer&) = delete;
    PgnTokenizer& operator=(const PgnTokenizer&) = delete;

    bool atEnd() const { return atEnd_; }

    // Position of `current`: line from 1; column from 1, and 0 when `current` is a line feed
    // (a line feed counts as column 0 of the line it opens). 64-bit, because large exports
    // exceed 2^31 lines.
    std::int64_t line() const { return line_; }
    std::int64_t column() const { return column_; }
    char current() const { return current_; }
    // Byte offset of `current` in the input; at the end, the offset of the end. A line feed
    // folded from a carriage return and a line feed stands at the line feed.
    std::uint64_t offset() const { return atEnd_ ? offsetOf(cursor_) : offsetOf(cursor_ - 1); }
    const std::string& tokenText() const { return tokenText_; }
    // Where the last token that nextToken, nextGameToken or nextMovetextToken gave began.
    const TokenStart& tokenStart() const { return tokenStart_; }
    // True when the bytes ended inside a brace comment.
    bool endedInComment() const { return unclosedCommentLine_ != 0; }
    // The line and column of the '{' of a brace comment that the input ended inside, for a
    // reader that tells what an unfinished game lacks; 0 and 0 until the input has.
    std::int64_t unclosedCommentLine() const { return unclosedCommentLine_; }
    std::int64_t unclosedCommentColumn() const { return unclosedCommentColumn_; }

    // False once any diagnostic has been reported (since the last `clearDiagnostic`).
    bool ok() const { return ok_; }
    // The diagnostic that made `ok` false.
    const Diagnostic& diagnostic() const { return diagnostic_; }
    // For a caller that reads on past a refused game: `ok` is true again, and the next
    // diagnostic is taken as the first. Reading itself never depends on `ok`.
    void clearDiagnostic() { ok_ = true; }
    // Reports a diagnostic at the position of `current`; only the first one counts.
    void report(const char* message, const char* detail = nullptr);
    // The same for a refused game, with its reason's message.
    void report(RefusalReason reason, const char* detail = nullptr);

    // Reads the next byte into `current`. At the end `current` is 0xFF and `atEnd` stays true.
    void advance();

    TokenKind nextToken();
    // The next token that a game reader acts on: as nextToken, but passing over the tokens
    // isIgnoredInGame names, runs of them straight in the buffer. `tokenText` is only set for
    // the token returned.
    TokenKind nextGameToken();
    // The same for a game reader at game level that tells `observer` of the main line's moves:
    // it passes over integers, periods and annotation glyphs only, and tells `observer` of
    // each move that stands whole in the buffer on the way (not copied, and not as a token:
    // the tokenizer is not to be used during the call). Every other symbol is given.
    TokenKind nextMovetextToken(GameObserver& observer);
    // The rest of a tag pair in its plain form, all in the buffer from `current` on (the byte
    // after its '['): a name that is a symbol and no integer, spaces, a string with no
    // backslash and no line end, the ']' right after it, and a byte after that which is no
    // carriage return. Read as the three tokens nextToken would read, `tokenStart` at the ']'
    // and `tokenText` left as it was; `name` and `value` view the bytes until the tokenizer
    // reads on. False, having read nothing, for any other form.
    bool readPlainTagPair(std::string_view& name, std::string_view& value);
    void skipBlanks(BlankObserver* observer = nullptr);
    void readString();
    void readNag();
    TokenKind readSymbol();

  protected:
    // For a reader that hands over the bytes with `takeBytes` as `refill` asks for them.
    explicit PgnTokenizer(ReadPosition start);
    // The next bytes of the input, from `begin` to `end`, which stand at `offset`; the byte
    // before `begin`, the last one taken, must stay readable.
    void takeBytes(const char* begin, const char* end, std::uint64_t offset) {
        begin_ = cursor_ = begin;
        limit_ = end;
        beginOffset_ = offset;
    }
    // Called when the bytes taken are used up: false at the end of the input. Bytes in memory
    // have no more.
    virtual bool refill() { return false; }
    // Told the diagnostic that made `ok` false, as it is made.
    virtual void diagnosed() {}

    const char* cursor_ = nullptr;  // the byte after `current`
    const char* limit_ = nullptr;

  private:
    std::uint64_t offsetOf(const char* byte) const {
        return beginOffset_ + static_cast<std::uint64_t>(byte - begin_);
    }
    char foldCarriageReturn();
    TokenKind readToken();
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
    // The line feeds passed so far, give or take a constant: `current` is not passed yet,
    // though a line feed there already counts in `line`.
    std::int64_t lineFeedsPassed() const { return line_ - (current_ == '\n' && !atEnd_ ? 1 : 0); }
    void skipWhiteSpaceRun();
    void skipLineComment();
    void skipBraceComment();
    void skipIgnorableTokensInBuffer(GameObserver* movesTo);
    // The first '}' from `from` on in the buffer, or null.
    const char* closingBrace(const char* from) const;
    static constexpr std::ptrdiff_t kShortComment = 32;

    const char* begin_ = nullptr;
    std::uint64_t beginOffset_ = 0;
    std::int64_t line_;
    std::int64_t column_;
    std::string tokenText_;
    TokenStart tokenStart_;
    char current_ = 0;
    bool atEnd_ = false;
    std::int64_t unclosedCommentLine_ = 0;
    std::int64_t unclosedCommentColumn_ = 0;
    bool ok_ = true;
    Diagnostic diagnostic_;
};

inline void PgnTokenizer::advance() {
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
inline void PgnTokenizer::consumeBuffered(const char* end) {
    if (end == cursor_) return;
    movePosition(cursor_ - 1, end - 1, line_, column_);
    current_ = end[-1];
    cursor_ = end;
}

inline void PgnTokenizer::consumeBufferedInLine(const char* end) {
    if (end == cursor_) return;
    column_ += end - cursor_;
    current_ = end[-1];
    cursor_ = end;
}

inline void PgnTokenizer::movePosition(const char* from, const char* to, std::int64_t& line,
                                       std::int64_t& column) {
    std::int64_t lineFeeds = 0;
    for (const char* byte = from + 1; byte != to + 1; ++byte)
        lineFeeds += *byte == '\n' ? 1 : 0;
    if (lineFeeds == 0) {
        column += to - from;
        return;
    }
    line += lineFeeds;
    const auto rbegin = std::make_reverse_iterator(to + 1);
    column = std::find(rbegin, std::make_reverse_iterator(from + 1), '\n') - rbegin;
}

template <typename Predicate>
inline const char* PgnTokenizer::bufferedRunEnd(Predicate inRun) const {
    const char* end = cursor_;
    while (end != limit_ && inRun(*end))
        ++end;
    return end;
}

}  // namespace quorvane
