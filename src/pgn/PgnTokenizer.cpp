// The tokenizer half of PgnParser: it turns the byte stream into tokens and never fails.
#include "pgn/ByteClass.h"
#include "pgn/PgnParser.h"

namespace quorvane {

TokenKind PgnParser::nextToken() {
    if (atEnd()) return TokenKind::EndOfFile;
    skipBlanks();
    if (atEnd()) return TokenKind::EndOfFile;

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

void PgnParser::skipBlanks() {
    for (;;) {
        bool skipped = false;
        while (isWhiteSpace(current_)) {
            skipped = true;
            advance();
            if (atEnd()) return;
        }
        if (current_ == ';') {
            skipped = true;
            do {
                advance();
                if (atEnd()) return;
            } while (current_ != '\r' && current_ != '\n');
        } else if (current_ == '{') {
            skipped = true;
            do {
                advance();
                if (atEnd()) return;
            } while (current_ != '}');
            advance();
            if (atEnd()) return;
        }
        if (!skipped) return;
    }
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
    tokenText_.assign(1, current_);
    TokenKind kind = isDigit(current_) ? TokenKind::Integer : TokenKind::Symbol;
    for (;;) {
        advance();
        if (atEnd() || !isSymbolByte(current_)) return kind;
        tokenText_.push_back(current_);
        if (!isDigit(current_)) kind = TokenKind::Symbol;
    }
}

}  // namespace quorvane
