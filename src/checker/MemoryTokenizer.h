// MemoryTokenizer: the reader's tokens over bytes in memory, without positions kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pgn/ByteClass.h"
#include "pgn/TokenKind.h"

namespace quorvane {

// Gives the tokens PgnParser gives (a carriage return before a line feed dropped, the same
// byte classes, the same strings, comments and escape lines) over bytes held in memory that
// begin at a line start. It keeps no line and column: the play of a range of games asks for
// them only for a refusal (positionOf). Symbols are views into the bytes.
class MemoryTokenizer {
  public:
    MemoryTokenizer(std::string_view bytes, std::uint64_t offset)
        : bytes_(bytes), offset_(offset) {}

    bool atEnd() const { return at_ == bytes_.size(); }
    std::uint64_t offset() const { return offset_ + at_; }
    // As PgnParser::skipBlanks; false when the bytes end inside a brace comment.
    bool skipBlanks() {
        // Most calls stand on a token already.
        if (at_ < bytes_.size() && !beginsBlank(bytes_[at_])) return true;
        return skipBlankRun();
    }
    TokenKind nextToken() {
        skipBlanks();
        // Symbols and integers, most of a movetext's tokens, are read here, inline.
        if (at_ < bytes_.size() && beginsSymbol(bytes_[at_])) return readSymbol();
        return nextOtherToken();
    }
    // The text of the last symbol, integer, string or NAG.
    std::string_view tokenText() const { return text_; }
    // Passes over the rest of an escape line; the line feed stays.
    void skipEscapeLine();

    struct Position {
        std::int64_t line = 0;  // from 1 at the first byte
        std::int64_t column = 0;
    };
    Position positionOf(std::uint64_t offset) const;

    // Comments up to this long are looked through without memchr.
    static constexpr std::size_t kShortComment = 32;

  private:
    bool skipBlankRun();
    // The '}' that closes a brace comment whose text begins at `from`, or npos.
    std::size_t commentClose(std::size_t from) const;
    // At a byte that begins no symbol, or at the end.
    TokenKind nextOtherToken();
    void readString();
    // The first byte whatever it is, then every symbol byte.
    TokenKind readSymbol() {
        const std::size_t start = at_;
        bool allDigits = isDigit(bytes_[at_]);
        for (++at_; at_ < bytes_.size() && isSymbolByte(bytes_[at_]); ++at_)
            allDigits = allDigits && isDigit(bytes_[at_]);
        text_ = bytes_.substr(start, at_ - start);
        return allDigits ? TokenKind::Integer : TokenKind::Symbol;
    }
    // The byte at `at`, a carriage return before a line feed read as the line feed.
    char foldedAt(std::size_t& at) const;

    std::string_view bytes_;
    std::uint64_t offset_;
    std::size_t at_ = 0;
    std::string_view text_;
    std::string string_;  // a string's text, escapes undone
};

}  // namespace quorvane
