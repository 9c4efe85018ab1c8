// The reader's tokenizer, byte for byte, over bytes in memory.
#include "checker/MemoryTokenizer.h"

#include <algorithm>

#include "pgn/ByteClass.h"

namespace quorvane {

// Most comments are a clock's, some twenty bytes long: those are looked through byte by byte,
// which costs less than a call of memchr, and only a longer comment's rest by memchr.
std::size_t MemoryTokenizer::commentClose(std::size_t from) const {
    const std::size_t looked = std::min(bytes_.size(), from + kShortComment);
    for (std::size_t at = from; at < looked; ++at) {
        if (bytes_[at] == '}') return at;
    }
    return bytes_.find('}', looked);
}

bool MemoryTokenizer::skipBlankRun() {
    const std::size_t end = bytes_.size();
    while (at_ < end) {
        const char c = bytes_[at_];
        if (isWhiteSpace(c)) {
            ++at_;
        } else if (c == ';') {
            while (at_ < end && bytes_[at_] != '\r' && bytes_[at_] != '\n')
                ++at_;
        } else if (c == '{') {
            const std::size_t close = commentClose(at_ + 1);
            if (close == std::string_view::npos) {
                at_ = end;
                return false;
            }
            at_ = close + 1;
        } else {
            break;
        }
    }
    return true;
}

TokenKind MemoryTokenizer::nextOtherToken() {
    if (atEnd()) return TokenKind::EndOfFile;
    const char c = bytes_[at_];
    TokenKind single;
    switch (c) {
        case '"':
            readString();
            return TokenKind::String;
        case '$': {
            const std::size_t digits = ++at_;
            while (at_ < bytes_.size() && isDigit(bytes_[at_]))
                ++at_;
            text_ = bytes_.substr(digits, at_ - digits);
            return TokenKind::Nag;
        }
        case '%':
            // At column 1: the range begins at a line start.
            if (at_ != 0 && bytes_[at_ - 1] != '\n') return readSymbol();
            single = TokenKind::EscapeLine;
            break;
        case '(':
            single = TokenKind::OpenParen;
            break;
        case ')':
            single = TokenKind::CloseParen;
            break;
        case '*':
            single = TokenKind::Asterisk;
            break;
        case '.':
            single = TokenKind::Period;
            break;
        case '[':
            single = TokenKind::OpenBracket;
            break;
        case ']':
            single = TokenKind::CloseBracket;
            break;
        default:
            return readSymbol();
    }
    ++at_;
    return single;
}

char MemoryTokenizer::foldedAt(std::size_t& at) const {
    if (bytes_[at] == '\r' && at + 1 < bytes_.size() && bytes_[at + 1] == '\n') ++at;
    return bytes_[at];
}

// As PgnParser::readString: a backslash takes the byte after it whatever it is, and the
// string ends at its closing quote or at the end of the bytes. A string with no backslash and
// no carriage return, as nearly all are, is its bytes as they stand: nothing is copied.
void MemoryTokenizer::readString() {
    ++at_;
    std::size_t end = at_;
    while (end < bytes_.size() && bytes_[end] != '"' && bytes_[end] != '\\' && bytes_[end] != '\r')
        ++end;
    if (end == bytes_.size() || bytes_[end] == '"') {
        text_ = bytes_.substr(at_, end - at_);
        at_ = end == bytes_.size() ? end : end + 1;
        return;
    }
    string_.clear();
    while (at_ < bytes_.size()) {
        char c = foldedAt(at_);
        ++at_;
        if (c == '"') break;
        if (c == '\\') {
            if (at_ == bytes_.size()) break;
            c = foldedAt(at_);
            ++at_;
        }
        string_.push_back(c);
    }
    text_ = string_;
}

void MemoryTokenizer::skipEscapeLine() {
    const std::size_t lineFeed = bytes_.find('\n', at_);
    at_ = lineFeed == std::string_view::npos ? bytes_.size() : lineFeed;
}

MemoryTokenizer::Position MemoryTokenizer::positionOf(std::uint64_t offset) const {
    const auto at = static_cast<std::size_t>(offset - offset_);
    const std::string_view before = bytes_.substr(0, at);
    const std::size_t lastLineFeed = before.rfind('\n');
    const std::int64_t column = lastLineFeed == std::string_view::npos
                                    ? static_cast<std::int64_t>(at) + 1
                                    : static_cast<std::int64_t>(at - lastLineFeed);
    return {1 + std::count(before.begin(), before.end(), '\n'), column};
}

}  // namespace quorvane
