// CollectionCheck: reads a whole collection game by game, going on after each refused game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "checker/CheckedSpans.h"
#include "checker/GameVerdict.h"
#include "core/GameList.h"
#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "input/ChunkBuffer.h"
#include "pgn/PgnParser.h"
#include "pgn/TagMap.h"

namespace quorvane {

// One game that the reader refused, with everything the sampler would print for it if it
// were the first bad game of the file, and what makes the refusal concrete.
struct RefusedGame {
    std::uint64_t number = 0;  // from 1, counting every game read, accepted or refused
    Diagnostic diagnostic;     // position, message and detail, as the sampler prints them
    // In print order, each only when the game has it: the termination marker and the Result
    // tag for a marker that disagrees with it, the ECO value for one that does not start
    // with A to E, then the White and Black tags.
    std::vector<std::pair<std::string, std::string>> facts;
    // Where the reader stood when it began this game: a file whose bytes before this offset
    // are all blank (line ends kept) is refused at once with the same diagnostic.
    std::uint64_t startOffset = 0;
    // False for a syntax error inside the game, after which reading went on at the next line
    // that starts with '[' and follows a blank line; true when it was read to its marker.
    bool readToMarker = false;
};

// The lines passed over after the line on which game `number` was refused for a syntax error,
// up to where reading went on: the first and last that held more than white space.
struct SkippedLines {
    std::uint64_t number = 0;
    std::int64_t firstLine = 0;
    std::int64_t lastLine = 0;
    friend bool operator==(const SkippedLines&, const SkippedLines&) = default;
};

// Tag pairs at the end of the input with no termination marker after them: a game cut off,
// or tag sections with no movetext. Neither accepted nor refused: no game was read.
struct UnfinishedGame {
    std::uint64_t number = 0;  // the number it would have had
    std::int64_t line = 0;     // of its first tag pair
    std::uint64_t tagSections = 0;
    // The '{' of a brace comment after its tags that the input ends inside; 0 and 0 when none.
    std::int64_t commentLine = 0;
    std::int64_t commentColumn = 0;
    friend bool operator==(const UnfinishedGame&, const UnfinishedGame&) = default;
};

struct ReasonCount {
    std::string reason;  // the reader's message, without the detail and trailing blanks
    std::uint64_t count = 0;
};

struct CheckSummary {
    std::uint64_t gamesRead = 0;
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;
    // Only reasons that occurred, in the order in which the reader checks them.
    std::vector<ReasonCount> refusedByReason;
    std::uint64_t leftOut = 0;  // accepted games not in the accepted ranges
    // Set when a read of the input failed; the check then stopped there.
    std::optional<Diagnostic> readError;
    std::optional<UnfinishedGame> unfinished;
};

// What the check tells as it goes. Each method does nothing unless a listener overrides it.
class CheckListener {
  public:
    virtual ~CheckListener() = default;

    virtual void refused(const RefusedGame& /*game*/) const {}
    // Whether `accepted` is to be told each accepted game's tags, which takes the full check.
    virtual bool wantsAcceptedTags() const { return false; }
    // `tags` is empty unless wantsAcceptedTags.
    virtual void accepted(std::uint64_t /*number*/, const TagMap& /*tags*/) const {}
    virtual void leftOut(const LeftOutGame& /*game*/) const {}
    virtual void skipped(const SkippedLines& /*lines*/) const {}
    virtual void unfinished(const UnfinishedGame& /*game*/) const {}
    // checkCollection only. Whether `readToMarker` is to be told each game read to its
    // termination marker that the reader accepted or refused only for its ECO tag, with its
    // text, for its moves to be played.
    virtual bool wantsGameTexts() const { return false; }
    virtual void readToMarker(const GameText& /*game*/) const {}
    // checkCollection only. What playing game `number` found, or null: a refusal of an
    // accepted game (or, in place of its ECO refusal, of one refused for its ECO tag), a game
    // whose moves were not played, or a code for a game refused for its ECO tag, which is
    // then accepted and told to `classified` with the line of its first token.
    // Asked about each game in turn, once the findings of the games up to it are in.
    virtual const GameVerdict* verdictFor(std::uint64_t /*number*/) const { return nullptr; }
    // checkCollection only. The findings that verdictFor gives are in for every game handed
    // on to readToMarker up to the number returned; the check holds the games after it, and
    // what it tells of them, until they are. With `waitForAll`, returns once every game handed
    // on has its findings in. By default they are there at once.
    virtual std::uint64_t verdictsKnownThrough(bool /*waitForAll*/) const {
        return std::numeric_limits<std::uint64_t>::max();
    }
    virtual void classified(std::int64_t /*line*/, const GameVerdict& /*verdict*/) const {}
    virtual void movesSkipped(const GameVerdict& /*verdict*/) const {}
    // A game refused for its ECO tag whose moves give no code, told after its refusal.
    virtual void unnamed(const GameVerdict& /*verdict*/) const {}
};

// The games read and not yet told wait while the moves of earlier ones are played. Those whose
// moves are played are as many as the players hold (see ParallelPlay); of the others, no more
// than kMostWaitingGames wait, and no more than about kMostWaitingBytes of what is to be told of
// all of them, so that memory grows neither with the input nor with the tags of refused games.
inline constexpr std::size_t kMostWaitingGames = std::size_t{1} << 12;
inline constexpr std::size_t kMostWaitingBytes = std::size_t{16} << 20;

// Reads the whole input with the sampler's reader and checks, going on past every refused
// game: after one read to its termination marker the next game starts after it, as in a
// load; after a syntax error reading goes on at the next line that starts with '[' and
// follows a line that does not (see skipToNextGameStart), or ends. Positions go on being
// counted from the start of the input throughout. Tag pairs that the input ends after, with
// no termination marker, are told as an unfinished game.
//
// Each game goes to the listener as soon as it is read and its findings are in (see
// verdictsKnownThrough), in input order; the reading goes on meanwhile. `accepted` receives the
// byte range of the lines of every accepted game that is not left out, in input order (see
// CheckedSpans): copied one after the other, they read as exactly those games.
CheckSummary checkCollection(ByteSource& input, const std::string& fileName,
                             const CheckListener& listener, GameList<GameSpan>& accepted,
                             std::size_t chunkSize = kChunkSize);

// The sampler's load, with its fast paths: true when it accepts every game and no tag pair
// follows the last one, and `accepted` then holds the games' ranges in ECO groups, each in
// input order. Reads `input` front to back.
bool loadsEveryGame(ByteSource& input, const std::string& fileName, EcoGroups& accepted,
                    std::size_t chunkSize = kChunkSize);

// The same check for a caller that wants no accepted game's tags, at the sampler's speed on
// a file without a refused game: the sampler's load, with its fast paths, comes first, and
// when it accepts every game it is the whole check. When it stops at a diagnostic, the input
// is read again from its start by checkCollection (with positional reads, which `input`
// must allow). `accepted` receives the same ranges as runs each in input order, which the
// copy merges: the load's ECO groups, or one run.
CheckSummary checkCollectionQuickly(ByteSource& input, const std::string& fileName,
                                    const CheckListener& listener, EcoGroups& accepted,
                                    std::size_t chunkSize = kChunkSize);

}  // namespace quorvane
