// Reads common games by their structural bytes.
#include "pgn/fast/QuickGameReader.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "pgn/ByteClass.h"

namespace quorvane {

QuickGameReader::Result QuickGameReader::read(std::uint64_t start) {
    bytes_ = window_.bytes();
    size_ = window_.size();
    tags_ = Tags{};
    depth_ = 0;
    commentEnd_ = kNeedMore;
    seek(static_cast<std::size_t>(start - window_.begin()));

    for (std::size_t at; nextEvent(at);) {
        std::size_t step = at;
        switch (bytes_[at]) {
            case '{':
                step = skipBraceComment(at);
                break;
            case ';':
                step = skipLineComment(at);
                break;
            case '%':
                // Only a `%` that is the first byte of its line starts an escape line,
                // at game level and in variations alike; elsewhere it begins a symbol.
                if ((bytes_ + at)[-1] == '\n') step = skipEscapeLine(at);
                break;
            case '"':  // a string at game level is an error; one in a variation is rare
                return stopped(kUnsure);
            case '(':
                ++depth_;
                break;
            case ')':
                if (depth_ == 0) return stopped(kUnsure);
                --depth_;
                break;
            case '[':
                if (depth_ == 0) step = readTagPair(at);
                break;
            case ']':
                if (depth_ == 0) return stopped(kUnsure);
                break;
            case '*':
                if (depth_ == 0) return finish(Expected::Star, at + 1);
                break;
            case '-':
                if (depth_ == 0) {
                    Expected marker = Expected::Other;
                    const std::size_t end = markerEndAt(at, marker);
                    if (end != kNoMarker) return end < kUnsure ? finish(marker, end) : stopped(end);
                }
                break;
        }
        if (step != at) {
            if (step >= kUnsure) return stopped(step);
            seek(step);
        }
    }
    return stopped(kNeedMore);
}

QuickGameReader::Result QuickGameReader::stopped(std::size_t step) const {
    // At the end of the input the rest is the exact reader's: an unfinished game that is
    // dropped, or an error.
    const bool needMore = step == kNeedMore && !window_.atEnd();
    return {needMore ? Verdict::NeedMore : Verdict::Unsure, 0, 0};
}

bool QuickGameReader::nextEvent(std::size_t& at) {
    while (events_ == 0) {
        ++block_;
        if (block_ * kBlockSize >= size_) return false;
        events_ = window_.masks(block_).structural;
    }
    at = block_ * kBlockSize + static_cast<std::size_t>(std::countr_zero(events_));
    events_ &= events_ - 1;
    return true;
}

void QuickGameReader::seek(std::size_t at) {
    block_ = at / kBlockSize;
    events_ = at < size_
                  ? window_.masks(block_).structural & (~std::uint64_t{0} << (at % kBlockSize))
                  : 0;
}

std::size_t QuickGameReader::findMasked(std::size_t from, std::uint64_t BlockMasks::*mask) {
    if (from >= size_) return kNeedMore;
    std::size_t block = from / kBlockSize;
    std::uint64_t bits = window_.masks(block).*mask & (~std::uint64_t{0} << (from % kBlockSize));
    while (bits == 0) {
        ++block;
        if (block * kBlockSize >= size_) return kNeedMore;
        bits = window_.masks(block).*mask;
    }
    return block * kBlockSize + static_cast<std::size_t>(std::countr_zero(bits));
}

// Brace comments do not nest: the first `}` ends one.
std::size_t QuickGameReader::skipBraceComment(std::size_t at) {
    const std::size_t close = findMasked(at + 1, &BlockMasks::braceClose);
    if (close == kNeedMore) return kNeedMore;
    commentEnd_ = close + 1;
    return commentEnd_;
}

// A line comment ends before the first carriage return or line feed, which is white space.
std::size_t QuickGameReader::skipLineComment(std::size_t at) const {
    std::size_t end = at + 1;
    while (end < size_ && bytes_[end] != '\n' && bytes_[end] != '\r')
        ++end;
    return end < size_ ? end : kNeedMore;
}

// Only a line feed ends an escape line (a lone carriage return does not); it stays unread.
std::size_t QuickGameReader::skipEscapeLine(std::size_t at) const {
    const auto* lineFeed =
        static_cast<const char*>(std::memchr(bytes_ + at + 1, '\n', size_ - at - 1));
    return lineFeed == nullptr ? kNeedMore : static_cast<std::size_t>(lineFeed - bytes_);
}

// `[`, a symbol of symbol bytes that does not begin with a digit, blanks or tabs, a string
// without a backslash, blanks or tabs, `]`. Every other layout is the exact reader's.
std::size_t QuickGameReader::readTagPair(std::size_t at) {
    const char* const end = bytes_ + size_;
    const char* byte = bytes_ + at + 1;
    if (byte == end) return kNeedMore;
    if (!isSymbolByte(*byte) || isDigit(*byte)) return kUnsure;
    const char* const name = byte;
    while (byte != end && isSymbolByte(*byte))
        ++byte;
    const auto nameSize = static_cast<std::size_t>(byte - name);
    while (byte != end && (*byte == ' ' || *byte == '\t'))
        ++byte;
    if (byte == end) return kNeedMore;
    if (*byte != '"') return kUnsure;

    const char* const value = byte + 1;
    const std::size_t close =
        findMasked(static_cast<std::size_t>(value - bytes_), &BlockMasks::quoteOrBackslash);
    if (close == kNeedMore) return kNeedMore;
    if (bytes_[close] == '\\') return kUnsure;
    byte = bytes_ + close + 1;
    while (byte != end && (*byte == ' ' || *byte == '\t'))
        ++byte;
    if (byte == end) return kNeedMore;
    if (*byte != ']') return kUnsure;

    noteTag(name, nameSize, value, static_cast<std::size_t>(bytes_ + close - value));
    return static_cast<std::size_t>(byte + 1 - bytes_);
}

// Later pairs with the same name replace earlier ones, as in the exact reader's tag map.
void QuickGameReader::noteTag(const char* name, std::size_t nameSize, const char* value,
                              std::size_t valueSize) {
    const std::string_view tag(name, nameSize);
    if (tag == "White") {
        tags_.white = true;
    } else if (tag == "Black") {
        tags_.black = true;
    } else if (tag == "ECO") {
        tags_.eco = true;
        tags_.ecoLetter = valueSize == 0 ? '\0' : value[0];
    } else if (tag == "Result") {
        tags_.result = true;
        const std::string_view result(value, valueSize);
        tags_.expected = result == "1-0"       ? Expected::WhiteWins
                         : result == "0-1"     ? Expected::BlackWins
                         : result == "1/2-1/2" ? Expected::Draw
                         : result == "*"       ? Expected::Star
                                               : Expected::Other;
    }
}

// A dash at game level is a termination marker when it is the middle of a whole symbol
// "1-0", "0-1" or "1/2-1/2". Gives the offset after the marker, kNoMarker, or kNeedMore.
//
// The byte before a marker's first digit is never before the game's first byte: that byte
// is a line start, or follows another marker and is no symbol byte, while the digit and the
// bytes up to the dash are.
std::size_t QuickGameReader::markerEndAt(std::size_t dash, Expected& marker) const {
    const char* const at = bytes_ + dash;
    const char* const end = bytes_ + size_;
    const char* first = nullptr;
    const char* after = nullptr;
    if (at[-1] == '1' || at[-1] == '0') {
        if (at + 1 >= end) return kNeedMore;
        if (at[1] != (at[-1] == '1' ? '0' : '1')) return kNoMarker;
        marker = at[-1] == '1' ? Expected::WhiteWins : Expected::BlackWins;
        first = at - 1;
        after = at + 2;
    } else if (at[-1] == '2') {
        if (at[-2] != '/' || at[-3] != '1') return kNoMarker;
        if (at + 3 >= end) return kNeedMore;
        if (at[1] != '1' || at[2] != '/' || at[3] != '2') return kNoMarker;
        marker = Expected::Draw;
        first = at - 3;
        after = at + 4;
    } else {
        return kNoMarker;
    }
    if (after >= end) return kNeedMore;
    if (isSymbolByte(*after) || !endsToken(first - 1)) return kNoMarker;
    return static_cast<std::size_t>(after - bytes_);
}

// Whether a symbol can begin right after `byte`: white space, a one-byte token, the end of
// a string or of a brace comment. After a symbol byte the symbol before goes on, after `$`
// a glyph's digits do, and any other byte begins a symbol itself, so no marker follows.
bool QuickGameReader::endsToken(const char* byte) const {
    switch (*byte) {
        case '.':
        case '(':
        case ')':
        case '*':
        case '[':
        case ']':
        case '"':
            return true;
        case '}':
            return static_cast<std::size_t>(byte + 1 - bytes_) == commentEnd_;
        default:
            return isWhiteSpace(*byte);
    }
}

// The marker ends at `end`, where the exact reader's lookahead byte stands; a carriage
// return there is folded into the line feed after it.
QuickGameReader::Result QuickGameReader::finish(Expected marker, std::size_t end) const {
    if (end >= size_) return stopped(kNeedMore);
    if (bytes_[end] == '\r') {
        if (end + 1 >= size_) return stopped(kNeedMore);
        if (bytes_[end + 1] == '\n') ++end;
    }
    const bool agrees = tags_.expected == marker;
    const bool tagsPass = tags_.white && tags_.black && tags_.result && tags_.eco &&
                          tags_.ecoLetter >= 'A' && tags_.ecoLetter <= 'E';
    if (!agrees || !tagsPass) return stopped(kUnsure);
    return {Verdict::Accepted, static_cast<std::size_t>(tags_.ecoLetter - 'A'),
            window_.begin() + end};
}

}  // namespace quorvane
