// Game ranges stated as the lines they cover, as a person sees them in the file.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "core/GameSpan.h"

namespace quorvane::testing {

// (firstLine, lastLine), 1-based and inclusive: a game's range as the lines it covers. A game
// that covers no line has firstLine == lastLine + 1. Pairs print readably in failures.
using Lines = std::pair<std::int64_t, std::int64_t>;

// Numbers the lines of one input as the reader does (a line ends at a line feed), so that
// tests can state a game's byte range as the lines a person sees in the file.
class SpanLines {
  public:
    explicit SpanLines(std::string_view text);

    Lines of(const GameSpan& span) const;
    // The groups' games in file order; an empty range sorts before the range it shares its
    // first line with.
    std::vector<Lines> inFileOrder(const EcoGroups& groups) const;
    template <typename Spans>
    std::vector<Lines> ofEach(const Spans& spans) const {
        std::vector<Lines> lines;
        for (const GameSpan& span : spans)
            lines.push_back(of(span));
        return lines;
    }

    // The byte range of lines first to last (first == last + 1: no line, at line `first`).
    GameSpan rangeOf(Lines lines) const;

  private:
    // Offset of the first byte of line `line`.
    std::uint64_t lineStart(std::int64_t line) const;
    // Lines before the byte at `offset`, plus one: the number of the line it stands on.
    std::int64_t lineAt(std::uint64_t offset) const;

    std::vector<std::uint64_t> lineFeeds_;
    std::uint64_t size_;
};

}  // namespace quorvane::testing
