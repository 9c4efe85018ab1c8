// The one token reader: it turns bytes into tokens, keeps their positions and never fails.
#include "pgn/PgnTokenizer.h"

#include <algorithm>
#include <cstring>

#include "pgn/ByteClass.h"
#include "pgn/GameObserver.h"
#include "pgn/IgnoredTokens.h"
#include "pgn/TerminationMarker.h"

namespace quorvane {

PgnTokenizer::PgnTokenizer(std::string_view bytes, ReadPosition start)
    : line_(start.line), column_(start.column) {
    takeBytes(bytes.data(), bytes.data() + bytes.size(), start.offset);
    advance();
}

PgnTokenizer::PgnTokenizer(ReadPosition start) : line_(start.line), column_(start.column) {}

char PgnTokenizer::foldCarriageReturn() {
    if (cursor_ == limit_) refill();
    if (cursor_ != limit_ && *cursor_ == '\n') {
        ++cursor_;
        return '\n';
    }
    return '\r';
}

// One failure gives one diagnostic: after a read error the reader sees the end of the input,
// and whatever it then finds wrong with the game it was in follows from that error.
void PgnTokenizer::report(const char* message, const char* detail) {
    if (!ok_) return;
    ok_ = false;
    diagnostic_ =
        Diagnostic{line_, column_, message, detail != nullptr ? detail : "", std::nullopt};
    diagnosed();
}

void PgnTokenizer::report(RefusalReason reason, const char* detail) {
    if (!ok_) return;
    ok_ = false;
    diagnostic_ = Diagnostic{line_, column_, std::string(textOf(reason).message),
                             detail != nullptr ? detail : "", reason};
    diagnosed();
}

TokenKind PgnTokenizer::nextToken() {
    if (atEnd()) return TokenKind::EndOfFile;
    if (beginsBlank(current_)) {
        skipBlanks();
        if (atEnd()) return TokenKind::EndOfFile;
    }
    tokenStart_ = TokenStart{line_, column_, offset()};
    return readToken();
}

TokenKind PgnTokenizer::readToken() {
    TokenKind singleByteKind;
    switch (current_) {
        case '"':
            readString();
            return TokenKind::String;
        case '$':
            readNag();
            return TokenKind::Nag;
        case '%':
            if (column_ != 1) return readSymbol();
            singleByteKind = TokenKind::EscapeLine;
            break;
        case '(':
            singleByteKind = TokenKind::OpenParen;
            break;
        case ')':
            singleByteKind = TokenKind::CloseParen;
            break;
        case '*':
            singleByteKind = TokenKind::Asterisk;
            break;
        case '.':
            singleByteKind = TokenKind::Period;
            break;
        case '[':
            singleByteKind = TokenKind::OpenBracket;
            break;
        case ']':
            singleByteKind = TokenKind::CloseBracket;
            break;
        default:
            return readSymbol();
    }
    advance();
    return singleByteKind;
}

TokenKind PgnTokenizer::nextGameToken() {
    for (;;) {
        skipIgnorableTokensInBuffer(nullptr);
        const TokenKind kind = nextToken();
        if (!isIgnoredInGame(kind, tokenText_)) return kind;
    }
}

TokenKind PgnTokenizer::nextMovetextToken(GameObserver& observer) {
    for (;;) {
        skipIgnorableTokensInBuffer(&observer);
        const TokenKind kind = nextToken();
        if (kind != TokenKind::Integer && kind != TokenKind::Period && kind != TokenKind::Nag) {
            return kind;
        }
    }
}

// The fast path of nextGameToken: passes over blanks, brace comments, periods and symbols
// that are no termination marker while each one ends inside the buffer, keeping the
// position as `advance` would. It stops on the first byte of anything else, or on a token
// that may go on in the next chunk, and leaves that to nextToken. With `movesTo`, the fast
// path of nextMovetextToken, it passes over integers only among the symbols, and tells
// `movesTo` of each move that ends in the buffer, reading on after it: one call for a run of
// moves, rather than one token each.
//
// A carriage return is stepped over as a byte of its own: one before a line feed adds a
// column that the line feed then resets, which is what folding it away gives.
void PgnTokenizer::skipIgnorableTokensInBuffer(GameObserver* movesTo) {
    if (atEnd_) return;
    const char* at = cursor_ - 1;  // `current`
    std::int64_t line = line_;
    std::int64_t column = column_;
    for (;;) {
        const char* next = at + 1;
        if (isWhiteSpace(*at) || *at == '.') {
            // one byte
        } else if (*at == '{') {
            const char* close = closingBrace(next);
            if (close == nullptr || close + 1 == limit_) break;
            movePosition(at, close, line, column);  // then on from the closing brace
            at = close;
            next = close + 1;
        } else if (beginsSymbol(*at)) {
            bool integer = isDigit(*at);
            for (; next != limit_ && isSymbolByte(*next); ++next)
                integer = integer && isDigit(*next);
            if (next == limit_ || isTerminationMarker({at, static_cast<std::size_t>(next - at)})) {
                break;
            }
            // A carriage return after the move is left to be folded.
            if (movesTo != nullptr && !integer) {
                if (*next == '\r') break;
                movesTo->mainLineSymbol({at, static_cast<std::size_t>(next - at)},
                                        TokenStart{line, column, offsetOf(at)});
            }
        } else {
            break;
        }
        if (next == limit_) break;
        if (*next == '\n') {
            ++line;
            column = 0;
        } else {
            column += next - at;
        }
        at = next;
    }
    current_ = *at;
    cursor_ = at + 1;
    line_ = line;
    column_ = column;
}

// Nearly every tag pair is written so: each of its bytes is looked at once, and nothing copied.
bool PgnTokenizer::readPlainTagPair(std::string_view& name, std::string_view& value) {
    if (atEnd_) return false;
    const char* const nameBegin = cursor_ - 1;  // `current`
    const char* at = nameBegin;
    bool integer = true;
    for (; at != limit_ && isSymbolByte(*at); ++at)
        integer = integer && isDigit(*at);
    if (at == nameBegin || integer || at == limit_ || *at != ' ') return false;
    const char* const nameEnd = at;
    while (at != limit_ && *at == ' ')
        ++at;
    if (at == limit_ || *at != '"') return false;
    const char* const valueBegin = ++at;
    while (at != limit_ && *at != '"' && *at != '\\' && *at != '\n' && *at != '\r')
        ++at;
    // The closing quote, the ']' and the byte after it.
    if (limit_ - at < 3 || at[0] != '"' || at[1] != ']' || at[2] == '\r') return false;
    const char* const close = at + 1;
    name = std::string_view(nameBegin, static_cast<std::size_t>(nameEnd - nameBegin));
    value = std::string_view(valueBegin, static_cast<std::size_t>(close - 1 - valueBegin));
    tokenStart_ = TokenStart{line_, column_ + (close - nameBegin), offsetOf(close)};
    current_ = close[1];
    cursor_ = close + 2;
    if (current_ == '\n') {
        ++line_;
        column_ = 0;
    } else {
        column_ += close + 1 - nameBegin;
    }
    return true;
}

// Most comments are a clock's, some twenty bytes long: those are looked through byte by byte,
// which costs less than a call of memchr, and only a longer comment's rest by memchr.
const char* PgnTokenizer::closingBrace(const char* from) const {
    const char* const looked = limit_ - from > kShortComment ? from + kShortComment : limit_;
    for (const char* byte = from; byte != looked; ++byte) {
        if (*byte == '}') return byte;
    }
    return static_cast<const char*>(
        std::memchr(looked, '}', static_cast<std::size_t>(limit_ - looked)));
}

// Each helper below consumes whole runs of buffered bytes at once and falls back to one
// `advance` at the end of the buffer, so the positions come out as if read byte by byte.

void PgnTokenizer::skipBlanks(BlankObserver* observer) {
    std::int64_t before = observer != nullptr ? lineFeedsPassed() : 0;
    const auto tell = [&](bool braceComment) {
        if (observer == nullptr) return;
        const std::int64_t after = lineFeedsPassed();
        observer->passed(braceComment, after - before);
        before = after;
    };
    for (;;) {
        bool skipped = false;
        if (isWhiteSpace(current_)) {
            skipped = true;
            skipWhiteSpaceRun();
            tell(false);
            if (atEnd()) return;
        }
        if (current_ == ';') {
            skipped = true;
            skipLineComment();
            tell(false);
            if (atEnd()) return;
        } else if (current_ == '{') {
            skipped = true;
            skipBraceComment();
            tell(true);
            if (atEnd()) return;
        }
        if (!skipped) return;
    }
}

void PgnTokenizer::skipWhiteSpaceRun() {
    while (isWhiteSpace(current_)) {
        consumeBuffered(bufferedRunEnd(isWhiteSpace));
        advance();
        if (atEnd()) return;
    }
}

// Stops with the carriage return or line feed that ends the comment as `current`.
void PgnTokenizer::skipLineComment() {
    constexpr auto inComment = [](char c) { return c != '\r' && c != '\n'; };
    do {
        consumeBuffered(bufferedRunEnd(inComment));
        advance();
        if (atEnd()) return;
    } while (inComment(current_));
}

// Comments do not nest: the first closing brace ends it. Stops on the byte after it.
void PgnTokenizer::skipBraceComment() {
    const std::int64_t openLine = line_;
    const std::int64_t openColumn = column_;
    for (;;) {
        const auto* close = static_cast<const char*>(
            std::memchr(cursor_, '}', static_cast<std::size_t>(limit_ - cursor_)));
        if (close != nullptr) {
            consumeBuffered(close + 1);
            break;
        }
        consumeBuffered(limit_);
        advance();
        if (atEnd()) {
            unclosedCommentLine_ = openLine;
            unclosedCommentColumn_ = openColumn;
            return;
        }
        if (current_ == '}') break;
    }
    advance();
}

void PgnTokenizer::readString() {
    tokenText_.clear();
    for (;;) {
        // Plain bytes are taken in runs; quotes, escapes and line ends go byte by byte (a
        // carriage return may be the folded half of a line end).
        const char* end = cursor_;
        while (end != limit_ && *end != '"' && *end != '\\' && *end != '\n' && *end != '\r')
            ++end;
        tokenText_.append(cursor_, end);
        consumeBufferedInLine(end);
        advance();
        if (atEnd()) return;
        if (current_ == '"') {
            advance();
            return;
        }
        if (current_ == '\\') {
            advance();
            if (atEnd()) return;
        }
        tokenText_.push_back(current_);
    }
}

void PgnTokenizer::readNag() {
    tokenText_.clear();
    for (;;) {
        advance();
        if (atEnd() || !isDigit(current_)) return;
        tokenText_.push_back(current_);
    }
}

TokenKind PgnTokenizer::readSymbol() {
    const char* start = cursor_ - 1;  // `current`, the symbol's first byte
    bool allDigits = isDigit(current_);
    tokenText_.clear();
    for (;;) {
        const char* end = cursor_;
        std::uint8_t common = byte_class::kDigit;
        for (std::uint8_t classes; end != limit_; ++end) {
            classes = byte_class::kTable[static_cast<unsigned char>(*end)];
            if ((classes & byte_class::kSymbol) == 0) break;
            common &= classes;
        }
        allDigits = allDigits && common != 0;
        tokenText_.append(start, end);
        consumeBufferedInLine(end);
        advance();
        if (atEnd() || !isSymbolByte(current_)) break;
        start = cursor_ - 1;  // the symbol goes on in the next chunk
        allDigits = allDigits && isDigit(current_);
    }
    return allDigits ? TokenKind::Integer : TokenKind::Symbol;
}

}  // namespace quorvane
