// SpanLines: the line feeds of an input, and ranges turned into lines and back.
#include "support/SpanLines.h"

#include <algorithm>

namespace quorvane::testing {

SpanLines::SpanLines(std::string_view text) : size_(text.size()) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') lineFeeds_.push_back(i);
    }
}

std::int64_t SpanLines::lineAt(std::uint64_t offset) const {
    const auto before = std::lower_bound(lineFeeds_.begin(), lineFeeds_.end(), offset);
    return static_cast<std::int64_t>(before - lineFeeds_.begin()) + 1;
}

// A range ends just past the line feed of its last line, or one past the end of the input
// when that line has none: either way the byte before `end` stands on the last line.
Lines SpanLines::of(const GameSpan& span) const {
    const std::int64_t first = lineAt(span.begin);
    if (span.isEmpty()) return {first, first - 1};
    return {first, lineAt(span.end - 1)};
}

std::uint64_t SpanLines::lineStart(std::int64_t line) const {
    if (line <= 1) return 0;
    const auto index = static_cast<std::size_t>(line - 2);
    return index < lineFeeds_.size() ? lineFeeds_[index] + 1 : size_ + 1;
}

GameSpan SpanLines::rangeOf(Lines lines) const {
    const std::uint64_t begin = lineStart(lines.first);
    if (lines.second < lines.first) return GameSpan{begin, begin};
    const auto lastIndex = static_cast<std::size_t>(lines.second - 1);
    const std::uint64_t end = lastIndex < lineFeeds_.size() ? lineFeeds_[lastIndex] + 1 : size_ + 1;
    return GameSpan{begin, end};
}

std::vector<Lines> SpanLines::inFileOrder(const EcoGroups& groups) const {
    std::vector<Lines> lines;
    for (const auto& group : groups) {
        for (const GameSpan& span : group)
            lines.push_back(of(span));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace quorvane::testing
