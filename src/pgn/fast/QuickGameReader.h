// QuickGameReader: reads the common shapes of a game straight from a scan window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pgn/fast/ScanWindow.h"

namespace quorvane {

// Reads one game straight from a scan window, by its structural bytes, and accepts it only
// when it is sure that the exact reader (PgnGame over PgnParser) would accept the same game,
// ending at the same byte, in the same ECO group. It knows the common shapes only: tag pairs
// written `[Name "value"]` without escapes, brace and line comments, escape lines,
// variations without strings, and markers between blanks and other token ends. Anything else,
// every error included, it leaves to the exact reader by answering Unsure.
class QuickGameReader {
  public:
    enum class Verdict {
        Accepted,
        NeedMore,  // the game goes on past the window's bytes
        Unsure,
    };
    struct Result {
        Verdict verdict = Verdict::Unsure;
        std::size_t ecoGroup = 0;
        std::uint64_t markerEnd = 0;  // as GameSink::gameAccepted has it
    };

    explicit QuickGameReader(ScanWindow& window) : window_(window) {}

    // The game that starts at `start`, a game boundary held by the window: the input's
    // start, a line start from which a scan starts, or where a game's marker ended.
    Result read(std::uint64_t start);

  private:
    enum class Expected : std::uint8_t { Star, WhiteWins, BlackWins, Draw, Other };
    struct Tags {
        bool white = false;
        bool black = false;
        bool result = false;
        bool eco = false;
        Expected expected = Expected::Star;
        char ecoLetter = 0;  // 0 for an empty value
    };
    // What a step found: a position to go on from, or one of these.
    static constexpr std::size_t kNeedMore = ~std::size_t{0};
    static constexpr std::size_t kUnsure = kNeedMore - 1;
    static constexpr std::size_t kNoMarker = kNeedMore - 2;

    bool nextEvent(std::size_t& at);
    void seek(std::size_t at);
    std::size_t findMasked(std::size_t from, std::uint64_t BlockMasks::*mask);
    Result stopped(std::size_t step) const;

    std::size_t skipBraceComment(std::size_t at);
    std::size_t skipLineComment(std::size_t at) const;
    std::size_t skipEscapeLine(std::size_t at) const;
    std::size_t readTagPair(std::size_t at);
    void noteTag(const char* name, std::size_t nameSize, const char* value, std::size_t valueSize);
    std::size_t markerEndAt(std::size_t dash, Expected& marker) const;
    bool endsToken(const char* byte) const;
    Result finish(Expected marker, std::size_t end) const;

    ScanWindow& window_;
    const char* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t block_ = 0;
    std::uint64_t events_ = 0;  // structural bits of block_ not yet taken

    Tags tags_;
    std::uint64_t depth_ = 0;
    std::size_t commentEnd_ = kNeedMore;  // just past the last brace comment's `}`
};

}  // namespace quorvane
