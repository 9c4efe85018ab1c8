// The tokenizer half of PgnParser: it turns the byte stream into tokens and never fails.
#include <algorithm>
#include <cstring>

#include "pgn/ByteClass.h"
#include "pgn/PgnParser.h"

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

// Each helper below consumes whole runs of buffered bytes at once and falls back to one
// `advance` at the end of the buffer, so the positions come out as if read byte by byte.

void PgnParser::skipBlanks() {
    for (;;) {
        bool skipped = false;
        if (isWhiteSpace(current_)) {
            skipped = true;
            skipWhiteSpaceRun();
            if (atEnd()) return;
        }
        if (current_ == ';') {
            skipped = true;
            skipLineComment();
            if (atEnd()) return;
        } else if (current_ == '{') {
            skipped = true;
            skipBraceComment();
            if (atEnd()) return;
        }
        if (!skipped) return;
    }
}

void PgnParser::skipWhiteSpaceRun() {
    while (isWhiteSpace(current_)) {
        // Blank runs are mostly short, so count the line feeds on the way rather than after.
        const char* end = cursor_;
        std::int64_t line = line_;
        std::int64_t column = column_;
        for (; end != limit_ && isWhiteSpace(*end); ++end) {
            if (*end == '\n') {
                ++line;
                column = 0;
            } else {
                ++column;
            }
        }
        if (end != cursor_) {
            line_ = line;
            column_ = column;
            current_ = end[-1];
            cursor_ = end;
        }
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
    for (;;) {
        const auto* close = static_cast<const char*>(
            std::memchr(cursor_, '}', static_cast<std::size_t>(limit_ - cursor_)));
        if (close != nullptr) {
            consumeBuffered(close + 1);
            break;
        }
        consumeBuffered(limit_);
        advance();
        if (atEnd()) return;
        if (current_ == '}') break;
    }
    advance();
}

void PgnParser::readString() {
    tokenText_.clear();
    for (;;) {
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
        // Symbol bytes hold no line feed, so only the column moves.
        const char* end = cursor_;
        std::uint8_t common = byte_class::kDigit;
        for (std::uint8_t classes; end != limit_; ++end) {
            classes = byte_class::kTable[static_cast<unsigned char>(*end)];
            if ((classes & byte_class::kSymbol) == 0) break;
            common &= classes;
        }
        allDigits = allDigits && common != 0;
        tokenText_.append(start, end);
        column_ += end - cursor_;
        current_ = end[-1];
        cursor_ = end;
        advance();
        if (atEnd() || !isSymbolByte(current_)) break;
        start = cursor_ - 1;  // the symbol goes on in the next chunk
        allDigits = allDigits && isDigit(current_);
    }
    return allDigits ? TokenKind::Integer : TokenKind::Symbol;
}

}  // namespace quorvane
