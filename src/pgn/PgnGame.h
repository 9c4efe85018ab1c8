// PgnGame: reads one game, its tags and movetext, and checks the tags the sampler needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pgn/GameObserver.h"
#include "pgn/PgnTokenizer.h"
#include "pgn/TagMap.h"

namespace quorvane {

// Reads one game at a time: collects its tag pairs, passes over the movetext and its
// variations, stops at the termination marker and checks the tags the pool needs.
class PgnGame {
  public:
    // A reader that keeps no tag map (`tags` stays empty), for a caller told of the tags by
    // an observer: the checks need only the required tags, which it always notes.
    enum class TagKeeping : std::uint8_t { Every, RequiredOnly };

    explicit PgnGame(TagKeeping keeping = TagKeeping::Every)
        : keepsEveryTag_(keeping == TagKeeping::Every) {}

    // True: a whole game was read up to a termination marker that agrees with its Result tag,
    // and its tags passed `checkTags`; `tags` then holds an "ECO" value starting with A to E.
    // False: the input ended at game level (parser still ok), or one diagnostic was reported.
    bool read(PgnTokenizer& parser);
    // The same, telling `observer` of the game's tag pairs and main-line symbols; the moves
    // are told as the tokenizer passes over a run of them in its buffer
    // (nextMovetextToken), where `read` alone passes over them unseen.
    bool read(PgnTokenizer& parser, GameObserver* observer);

    // Checks White, Black, Result, ECO and the ECO letter, in that order; reports the first
    // failure through the parser.
    bool checkTags(PgnTokenizer& parser) const;
    // The ECO group (0 for A to 4 for E) of a game that `read` accepted.
    std::size_t ecoGroup() const { return static_cast<std::size_t>(required_.ecoLetter - 'A'); }

    TagMap tags;

    // Of the game read last, for a reader that goes on past refused games: its tag sections
    // (runs of tag pairs on lines that follow each other), and the line of its last tag pair
    // and whether that pair's '[' opened the line.
    std::uint64_t tagSections() const { return tagSections_; }
    std::int64_t lastTagLine() const { return lastTagLine_; }
    bool lastTagOpensLine() const { return lastTagOpensLine_; }

  private:
    void noteTagPair(const PgnTokenizer& parser);

    bool readTagPair(PgnTokenizer& parser, std::string& expectedResult, GameObserver* observer);
    static bool skipVariation(PgnTokenizer& parser);
    bool acceptTermination(PgnTokenizer& parser, bool agreesWithResult,
                           RefusalReason mismatch) const;

    // What the checks look at, noted as the tag pairs are read: later pairs of a name replace
    // earlier ones, as in the map.
    struct RequiredTags {
        bool white = false;
        bool black = false;
        bool result = false;
        bool eco = false;
        char ecoLetter = 0;  // 0 for an empty value
    };
    // A whole tag pair, or one whose ']' is still to come: noted for the checks (a Result
    // also as the marker the game must end with) and kept.
    void noteTag(std::string_view name, std::string_view value, std::string& expectedResult);
    void noteRequired(std::string_view name, std::string_view value, std::string& expectedResult);

    bool keepsEveryTag_;
    RequiredTags required_;
    std::string tagName_;  // reused between tag pairs, so reading one allocates nothing
    std::uint64_t tagSections_ = 0;
    std::int64_t lastTagLine_ = 0;
    bool lastTagOpensLine_ = false;
};

// Passes over the rest of an escape line; the line feed stays the lookahead.
void skipEscapeLine(PgnTokenizer& parser);

}  // namespace quorvane
