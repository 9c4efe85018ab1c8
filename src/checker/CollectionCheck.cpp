// Checks a collection game by game, with the reader's diagnostics as refusals.
#include "checker/CollectionCheck.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string_view>

#include "checker/CheckedSpans.h"
#include "input/OffsetSource.h"
#include "load/GameIndexer.h"
#include "pgn/ByteClass.h"
#include "pgn/PgnGame.h"
#include "pgn/ReaderMessages.h"

namespace quorvane {

namespace {

// The reader's messages, in the order in which it checks a game. Syntax errors stop the
// reading inside the game; the others are found once the game has been read to its marker.
struct Reason {
    std::string_view message;
    bool readToMarker;
};

constexpr Reason kReasons[] = {
    {"unexpected string ", false},
    {"unexpected ')'", false},
    {"unexpected ']'", false},
    {"symbol expected", false},
    {"string expected", false},
    {"']' expected", false},
    {"unexpected end of file", false},
    {kMarkerDiffersFromResult, true},
    {kAsteriskDiffersFromResult, true},
    {kWhiteMissing, true},
    {kBlackMissing, true},
    {kResultMissing, true},
    {kEcoRequired, true},
    {kEcoLetterExpected, true},
};

constexpr std::string_view kSymbolMarkerMismatch = kReasons[7].message;
constexpr std::string_view kAsteriskMarkerMismatch = kReasons[8].message;
constexpr std::string_view kEcoLetter = kReasons[13].message;

// The place of a message in kReasons; messages the table does not know come after it.
std::size_t rankOf(std::string_view message) {
    const auto* found = std::find_if(std::begin(kReasons), std::end(kReasons),
                                     [&](const Reason& r) { return r.message == message; });
    return static_cast<std::size_t>(found - std::begin(kReasons));
}

// A message the table does not know is taken for a syntax error: going on at the next game
// start is right wherever the reader stopped.
bool isReadToMarker(std::string_view message) {
    const std::size_t rank = rankOf(message);
    return rank < std::size(kReasons) && kReasons[rank].readToMarker;
}

std::string reasonKey(std::string_view message) {
    while (!message.empty() && message.back() == ' ')
        message.remove_suffix(1);
    return std::string(message);
}

void addFact(RefusedGame& game, const TagMap& tags, std::string_view name) {
    if (const std::string* value = tags.valueOf(name)) game.facts.emplace_back(name, *value);
}

// The facts that make the refusal concrete. After a marker that disagrees with the Result
// tag the reader still holds the marker as its last token; "*" is a token of its own.
void collectFacts(RefusedGame& game, const TagMap& tags, const PgnParser& parser) {
    const std::string& message = game.diagnostic.message;
    if (message == kSymbolMarkerMismatch || message == kAsteriskMarkerMismatch) {
        game.facts.emplace_back("marker",
                                message == kSymbolMarkerMismatch ? parser.tokenText() : "*");
        addFact(game, tags, "Result");
    } else if (message == kEcoLetter) {
        addFact(game, tags, "ECO");
    }
    addFact(game, tags, "White");
    addFact(game, tags, "Black");
}

// Fills in the record of a refused game; the check keeps one record for the whole input.
void describeRefusal(RefusedGame& refused, std::uint64_t number, std::uint64_t startOffset,
                     const PgnParser& parser, const TagMap& tags) {
    refused.number = number;
    refused.diagnostic = parser.diagnostic();
    refused.facts.clear();
    collectFacts(refused, tags, parser);
    refused.startOffset = startOffset;
    refused.readToMarker = isReadToMarker(refused.diagnostic.message);
}

// After a syntax error: on to the first byte of the next line that starts with '[' and
// follows a line of nothing but white space, or to the end of the input. The line of the
// error holds the token reported, so it is never the blank line.
void skipToNextGameStart(PgnParser& parser) {
    bool lineBlank = false;
    bool previousLineBlank = false;
    bool atLineStart = false;
    for (; !parser.atEnd(); parser.advance()) {
        const char c = parser.current();
        if (c == '\n') {
            previousLineBlank = lineBlank;
            lineBlank = true;
            atLineStart = true;
            continue;
        }
        if (atLineStart && c == '[' && previousLineBlank) return;
        if (!isWhiteSpace(c)) lineBlank = false;
        atLineStart = false;
    }
}

class ReasonTally {
  public:
    void add(std::string_view message) {
        const std::string key = reasonKey(message);
        auto found = std::find_if(counts_.begin(), counts_.end(),
                                  [&](const ReasonCount& c) { return c.reason == key; });
        if (found == counts_.end()) {
            counts_.push_back(ReasonCount{key, 0});
            found = counts_.end() - 1;
        }
        ++found->count;
    }

    // Table order; unknown messages after the known ones, in the order of their first use.
    std::vector<ReasonCount> inCheckOrder() const {
        std::vector<ReasonCount> ordered = counts_;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const ReasonCount& a, const ReasonCount& b) {
                             return rankOfKey(a.reason) < rankOfKey(b.reason);
                         });
        return ordered;
    }

  private:
    static std::size_t rankOfKey(const std::string& key) {
        const auto* found =
            std::find_if(std::begin(kReasons), std::end(kReasons),
                         [&](const Reason& r) { return reasonKey(r.message) == key; });
        return static_cast<std::size_t>(found - std::begin(kReasons));
    }

    std::vector<ReasonCount> counts_;
};

}  // namespace

CheckSummary checkCollection(ByteSource& input, const std::string& fileName,
                             const CheckListener& listener, GameList<GameSpan>& accepted,
                             std::size_t chunkSize) {
    // The refusals are reported to the listener; the reader's own lines go nowhere.
    std::ostream discarded(nullptr);
    PgnParser parser(input, fileName, discarded, ReadPosition{}, chunkSize);
    CheckedSpans spans(accepted, listener.leftOut);
    ReasonTally tally;
    CheckSummary summary;
    PgnGame game;
    RefusedGame refused;
    for (;;) {
        // Blanks and comments before a game are passed over by the reader anyway; passing
        // them here first shows where the game's text begins.
        spans.passGapBeforeGame(parser);
        const std::uint64_t startOffset = parser.offset();
        const bool gameAccepted = game.read(parser);
        if (parser.readFailed()) break;
        if (gameAccepted) {
            ++summary.gamesRead;
            ++summary.accepted;
            if (listener.accepted) listener.accepted(summary.gamesRead, game.tags);
            spans.endAtMarker(parser, summary.gamesRead, true);
            continue;
        }
        if (parser.ok()) break;  // the end of the input at game level

        ++summary.gamesRead;
        ++summary.refused;
        describeRefusal(refused, summary.gamesRead, startOffset, parser, game.tags);
        tally.add(refused.diagnostic.message);
        if (listener.refused) listener.refused(refused);

        parser.clearDiagnostic();
        if (refused.readToMarker) {
            spans.endAtMarker(parser, summary.gamesRead, false);
        } else {
            skipToNextGameStart(parser);
            if (parser.readFailed()) break;
            spans.endBefore(parser, summary.gamesRead, parser.offset());
        }
    }
    if (parser.readFailed()) {
        summary.readError = parser.diagnostic();
    } else {
        spans.finish(parser);
    }
    summary.leftOut = spans.leftOutCount();
    summary.refusedByReason = tally.inCheckOrder();
    return summary;
}

CheckSummary checkCollectionQuickly(ByteSource& input, const std::string& fileName,
                                    const CheckListener& listener, EcoGroups& accepted,
                                    std::size_t chunkSize) {
    // Assigned afresh, so that the memory of earlier ranges goes back.
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    if (listener.accepted)
        return checkCollection(input, fileName, listener, accepted[0], chunkSize);
    std::ostream discarded(nullptr);
    if (indexGames(input, fileName, discarded, accepted, chunkSize)) {
        CheckSummary summary;
        for (const auto& run : accepted)
            summary.accepted += run.size();
        summary.gamesRead = summary.accepted;
        return summary;
    }
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    OffsetSource fromStart(input, 0);
    return checkCollection(fromStart, fileName, listener, accepted[0], chunkSize);
}

}  // namespace quorvane
