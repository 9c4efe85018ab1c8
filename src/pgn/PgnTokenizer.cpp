// The tokenizer half of PgnParser: it turns the byte stream into tokens and never fails.
#include <algorithm>
#include <cstring>

#include "pgn/ByteClass.h"
#include "pgn/IgnoredTokens.h"
#include "pgn/PgnParser.h"
#include "pgn/TerminationMarker.h"

namespace quorvane {

TokenKind PgnParser::nextToken() {
    if (atEnd()) return TokenKind::EndOfFile;
    if (beginsBlank(current_)) {
        skipBlanks();
        if (atEnd()) return TokenKind::EndOfFile;
    }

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

TokenKind PgnParser::nextGameToken() {
    for (;;) {
        skipIgnorableTokensInBuffer();
        const TokenKind kind = nextToken();
        if (!isIgnoredInGame(kind, tokenText_)) return kind;
    }
}

// The fast path of nextGameToken: passes over blanks, brace comments, periods and symbols
// that are no termination marker while each one ends inside the buffer, keeping the
// position as `advance` would. It stops on the first byte of anything else, or on a token
// that may go on in the next chunk, and leaves that to nextToken.
//
// A carriage return is stepped over as a byte of its own: one before a line feed adds a
// column that the line feed then resets, which is what folding it away gives.
void PgnParser::skipIgnorableTokensInBuffer() {
    if (atEnd_) return;
    const char* at = cursor_ - 1;  // `current`
    std::int64_t line = line_;
    std::int64_t column = column_;
    for (;;) {
        const char* next = at + 1;
        if (isWhiteSpace(*at) || *at == '.') {
            // one byte
        } else if (*at == '{') {
            const auto* close = static_cast<const char*>(
                std::memchr(next, '}', static_cast<std::size_t>(limit_ - next)));
            if (close == nullptr || close + 1 == limit_) break;
            movePosition(at, close, line, column);  // then on from the closing brace
            at = close;
            next = close + 1;
        } else if (beginsSymbol(*at)) {
            while (next != limit_ && isSymbolByte(*next))
                ++next;
            if (next == limit_ || isTerminationMarker({at, static_cast<std::size_t>(next - at)})) {
                break;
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

// Each helper below consumes whole runs of buffered bytes at once and falls back to one
// `advance` at the end of the buffer, so the positions come out as if read byte by byte.

void PgnParser::skipBlanks(BlankObserver* observer) {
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

void PgnParser::skipWhiteSpaceRun() {
    while (isWhiteSpace(current_)) {
        consumeBuffered(bufferedRunEnd(isWhiteSpace));
        advance();
        if (atEnd()) return;
    }
}

// Stops with the carriage return or line feed that ends the comment as `current`.
void PgnParser::skipLineComment() {
    constexpr auto inComment = [](char c) { return c != '\r' && c != '\n'; };
    do {
        consumeBuffered(bufferedRunEnd(inComment));
        advance();
        if (atEnd()) return;
    } while (inComment(current_));
}

// Comments do not nest: the first closing brace ends it. Stops on the byte after it.
void PgnParser::skipBraceComment() {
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

void PgnParser::readString() {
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

void PgnParser::readNag() {
    tokenText_.clear();
    for (;;) {
        advance();
        if (atEnd() || !isDigit(current_)) return;
        tokenText_.push_back(current_);
    }
}

TokenKind PgnParser::readSymbol() {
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
