// Checks a collection game by game, with the reader's diagnostics as refusals.
#include "checker/CollectionCheck.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <ostream>
#include <string_view>

#include "checker/CheckedSpans.h"
#include "checker/GameRecorder.h"
#include "checker/InputTail.h"
#include "input/OffsetSource.h"
#include "load/GameIndexer.h"
#include "pgn/ByteClass.h"
#include "pgn/GameRecovery.h"
#include "pgn/PgnGame.h"

namespace quorvane {

namespace {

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
    const std::optional<RefusalReason> reason = game.diagnostic.reason;
    if (reason == RefusalReason::MarkerDiffersFromResult ||
        reason == RefusalReason::AsteriskDiffersFromResult) {
        game.facts.emplace_back(
            "marker", reason == RefusalReason::MarkerDiffersFromResult ? parser.tokenText() : "*");
        addFact(game, tags, "Result");
    } else if (reason == RefusalReason::EcoLetterExpected) {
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
    // A diagnostic with no reason is taken for a syntax error: going on at the next game start
    // is right wherever the reader stopped.
    const std::optional<RefusalReason> reason = refused.diagnostic.reason;
    refused.readToMarker = reason && textOf(*reason).readToMarker;
}

// A refusal found by playing the game's moves, in place of the reader's verdict.
void describeMovesRefusal(RefusedGame& refused, std::uint64_t startOffset,
                          const GameVerdict& verdict) {
    refused.number = verdict.number;
    refused.diagnostic = verdict.detail->diagnostic;
    refused.facts.clear();
    refused.facts.emplace_back(verdict.detail->factName, verdict.detail->factValue);
    refused.startOffset = startOffset;
    refused.readToMarker = true;
}

bool isEcoRefusal(const RefusedGame& refused) {
    const std::optional<RefusalReason> reason = refused.diagnostic.reason;
    return refused.readToMarker &&
           (reason == RefusalReason::EcoRequired || reason == RefusalReason::EcoLetterExpected);
}

// Refusals counted by reason, reported in the order in which the reader checks a game.
class ReasonTally {
  public:
    void add(const Diagnostic& diagnostic) {
        if (diagnostic.reason) {
            ++counts_[static_cast<std::size_t>(*diagnostic.reason)];
            return;
        }
        const std::string key = reasonKey(diagnostic.message);
        auto found = std::find_if(others_.begin(), others_.end(),
                                  [&](const ReasonCount& c) { return c.reason == key; });
        if (found == others_.end()) {
            others_.push_back(ReasonCount{key, 0});
            found = others_.end() - 1;
        }
        ++found->count;
    }

    // Diagnostics with no reason after the others, in the order of their first use.
    std::vector<ReasonCount> inCheckOrder() const {
        std::vector<ReasonCount> ordered;
        for (std::size_t r = 0; r < kRefusalReasonCount; ++r) {
            if (counts_[r] > 0)
                ordered.push_back({reasonKey(kRefusalReasons[r].message), counts_[r]});
        }
        ordered.insert(ordered.end(), others_.begin(), others_.end());
        return ordered;
    }

  private:
    std::array<std::uint64_t, kRefusalReasonCount> counts_{};
    std::vector<ReasonCount> others_;
};

// Looked up among the bytes just read where the reader still stands on the error's line;
// otherwise the error is taken to be on a tag line when the game's last tag pair opened it.
bool errorLineOpensWithBracket(const PgnParser& parser, const PgnGame& game, InputTail& recent) {
    // On a line feed the reader stands at column 0 of the next line: the line it ends is the
    // one the skip begins with.
    if (parser.column() == 0)
        return game.lastTagOpensLine() && game.lastTagLine() == parser.line() - 1;
    const auto column = static_cast<std::uint64_t>(parser.column());
    for (std::uint64_t at = parser.offset() - (column - 1); at < parser.offset(); ++at) {
        const std::optional<char> byte = recent.byteAt(at);
        if (!byte) return game.lastTagOpensLine() && game.lastTagLine() == parser.line();
        if (!isWhiteSpace(*byte)) return *byte == '[';
    }
    return parser.current() == '[';
}

std::uint64_t endOfLastGame(const EcoGroups& groups) {
    std::uint64_t end = 0;
    for (const auto& group : groups) {
        if (!group.empty()) end = std::max(end, group[group.size() - 1].end);
    }
    return end;
}

}  // namespace

namespace {

// A game as the reader left it: what the check tells of it and does with its range once what
// playing its moves found is known, if they are played.
struct ReadGame {
    enum class Kind : std::uint8_t { Accepted, RefusedAtMarker, SyntaxError };

    Kind kind = Kind::Accepted;
    std::uint64_t number = 0;
    std::int64_t startLine = 0;
    std::uint64_t startOffset = 0;
    CheckedSpans::GapSeen gap;
    CheckedSpans::MarkerSeen marker;  // Accepted and RefusedAtMarker
    CheckedSpans::ResumeSeen resume;  // SyntaxError
    RefusedGame refused;              // RefusedAtMarker and SyntaxError: the reader's refusal
    bool ecoRefusal = false;          // RefusedAtMarker only for its ECO tag
    std::optional<SkippedLines> skipped;
    bool readFailedAfter = false;  // the reading stopped while passing over the lines after it
    TagMap tags;                   // Accepted, when the listener wants them

    bool awaitsVerdict() const { return kind == Kind::Accepted || ecoRefusal; }

    std::size_t heldBytes() const {
        std::size_t bytes =
            sizeof(ReadGame) + refused.diagnostic.message.size() + refused.diagnostic.detail.size();
        for (const auto& [name, value] : refused.facts)
            bytes += name.size() + value.size();
        for (const auto& [name, value] : tags)
            bytes += name.size() + value.size();
        return bytes;
    }
};

// Tells the listener of each game read, in input order, with what playing its moves found,
// and keeps the counts and the accepted ranges.
class GameReport {
  public:
    GameReport(const CheckListener& listener, GameList<GameSpan>& accepted)
        : listener_(listener),
          spans_(accepted, [&listener](const LeftOutGame& game) { listener.leftOut(game); }) {}

    // Tells `game` at once when it can be, else keeps it until the findings before it are in,
    // taking it and leaving `game` empty.
    void add(ReadGame& game) {
        if (!waiting_.empty() || game.awaitsVerdict()) tellKnown(false);
        if (waiting_.empty() && (!game.awaitsVerdict() || game.number <= knownThrough_)) {
            tell(game);
            return;
        }
        waitingBytes_ += game.heldBytes();
        if (!game.awaitsVerdict()) ++waitingUnplayed_;
        waiting_.push_back(std::move(game));
        game = ReadGame{};
        if (waitingUnplayed_ > kMostWaitingGames || waitingBytes_ > kMostWaitingBytes)
            tellKnown(true);
    }

    // Tells every game still waiting, the findings of all games handed on being waited for.
    void tellAll() { tellKnown(true); }

    void unfinished(const UnfinishedGame& game) {
        summary_.unfinished = game;
        listener_.unfinished(game);
    }

    CheckSummary finish(const PgnParser& parser) {
        if (parser.readFailed()) {
            summary_.readError = parser.diagnostic();
        } else {
            spans_.finish(CheckedSpans::seeInputEnd(parser));
        }
        summary_.leftOut = spans_.leftOutCount();
        summary_.refusedByReason = tally_.inCheckOrder();
        return std::move(summary_);
    }

  private:
    void tellKnown(bool waitForAll) {
        knownThrough_ = listener_.verdictsKnownThrough(waitForAll);
        while (!waiting_.empty()) {
            ReadGame& game = waiting_.front();
            if (game.awaitsVerdict() && game.number > knownThrough_) return;
            waitingBytes_ -= game.heldBytes();
            if (!game.awaitsVerdict()) --waitingUnplayed_;
            tell(game);
            waiting_.pop_front();
        }
    }

    void tell(ReadGame& game) {
        spans_.gapPassed(game.gap);
        ++summary_.gamesRead;
        if (game.kind == ReadGame::Kind::Accepted) {
            tellAccepted(game);
        } else {
            tellRefused(game);
        }
    }

    void tellAccepted(ReadGame& game) {
        const GameVerdict* verdict = listener_.verdictFor(game.number);
        if (verdict && verdict->kind == GameVerdict::Kind::Refused) {
            ++summary_.refused;
            describeMovesRefusal(game.refused, game.startOffset, *verdict);
            tally_.add(game.refused.diagnostic);
            listener_.refused(game.refused);
            spans_.endAtMarker(game.marker, game.number, false);
            return;
        }
        if (verdict) listener_.movesSkipped(*verdict);
        ++summary_.accepted;
        listener_.accepted(game.number, game.tags);
        spans_.endAtMarker(game.marker, game.number, true);
    }

    void tellRefused(ReadGame& game) {
        const GameVerdict* unnamed = nullptr;
        if (game.ecoRefusal) {
            const GameVerdict* verdict = listener_.verdictFor(game.number);
            if (verdict && verdict->kind == GameVerdict::Kind::Classified) {
                ++summary_.accepted;
                listener_.classified(game.startLine, *verdict);
                spans_.endAtMarker(game.marker, game.number, true);
                return;
            }
            if (verdict && verdict->kind == GameVerdict::Kind::Refused)
                describeMovesRefusal(game.refused, game.startOffset, *verdict);
            if (verdict && verdict->kind == GameVerdict::Kind::Unnamed) unnamed = verdict;
        }
        ++summary_.refused;
        tally_.add(game.refused.diagnostic);
        listener_.refused(game.refused);
        if (unnamed) listener_.unnamed(*unnamed);
        if (game.kind == ReadGame::Kind::RefusedAtMarker) {
            spans_.endAtMarker(game.marker, game.number, false);
            return;
        }
        if (game.readFailedAfter) return;
        if (game.skipped) listener_.skipped(*game.skipped);
        spans_.endBefore(game.resume, game.number);
    }

    const CheckListener& listener_;
    CheckedSpans spans_;
    ReasonTally tally_;
    CheckSummary summary_;
    std::deque<ReadGame> waiting_;
    std::size_t waitingBytes_ = 0;
    std::size_t waitingUnplayed_ = 0;  // of the games waiting, those that await no finding
    std::uint64_t knownThrough_ = 0;
};

}  // namespace

CheckSummary checkCollection(ByteSource& input, const std::string& fileName,
                             const CheckListener& listener, GameList<GameSpan>& accepted,
                             std::size_t chunkSize) {
    // The refusals are reported to the listener; the reader's own lines go nowhere.
    std::ostream discarded(nullptr);
    GameRecorder recorder(input, listener.wantsGameTexts());
    InputTail recent(recorder);
    PgnParser parser(recent, fileName, discarded, ReadPosition{}, chunkSize);
    GameReport report(listener, accepted);
    PgnGame game;
    ReadGame read;
    std::uint64_t gamesRead = 0;
    for (;;) {
        // Blanks and comments before a game are passed over by the reader anyway; passing
        // them here first shows where the game's text begins.
        read.gap = CheckedSpans::passGapBeforeGame(parser);
        const std::uint64_t startOffset = parser.offset();
        const ReadPosition start{startOffset, parser.line(), parser.column() - 1};
        recorder.markAt(startOffset);
        const bool gameAccepted = game.read(parser);
        if (parser.readFailed()) break;
        const auto handOn = [&](bool acceptedByReader) {
            if (!listener.wantsGameTexts()) return;
            const std::uint64_t end = parser.offset();
            listener.readToMarker(GameText{gamesRead, recorder.bytes(startOffset, end), start,
                                           acceptedByReader, recorder.holds(startOffset, end)});
        };
        if (!gameAccepted && parser.ok()) {  // the end of the input at game level
            if (game.tagSections() > 0) {
                report.tellAll();
                report.unfinished(UnfinishedGame{gamesRead + 1, start.line, game.tagSections(),
                                                 parser.unclosedCommentLine(),
                                                 parser.unclosedCommentColumn()});
            }
            break;
        }
        ++gamesRead;
        read.number = gamesRead;
        read.startLine = start.line;
        read.startOffset = startOffset;
        if (gameAccepted) {
            read.kind = ReadGame::Kind::Accepted;
            read.ecoRefusal = false;
            handOn(true);
            if (listener.wantsAcceptedTags()) read.tags = game.tags;
            read.marker = CheckedSpans::seeMarkerEnd(parser);
            report.add(read);
            continue;
        }
        describeRefusal(read.refused, gamesRead, startOffset, parser, game.tags);
        read.ecoRefusal = isEcoRefusal(read.refused);
        if (read.ecoRefusal) handOn(false);
        parser.clearDiagnostic();
        if (read.refused.readToMarker) {
            read.kind = ReadGame::Kind::RefusedAtMarker;
            read.marker = CheckedSpans::seeMarkerEnd(parser);
            report.add(read);
            continue;
        }
        read.kind = ReadGame::Kind::SyntaxError;
        const PassedOverLines passed =
            skipToNextGameStart(parser, errorLineOpensWithBracket(parser, game, recent));
        read.readFailedAfter = parser.readFailed();
        // Blank lines, and the rest of the error's own line, go without saying.
        read.skipped.reset();
        if (passed.first > 0) read.skipped = SkippedLines{gamesRead, passed.first, passed.last};
        read.resume = CheckedSpans::seeResume(parser);
        report.add(read);
        if (parser.readFailed()) break;
    }
    report.tellAll();
    return report.finish(parser);
}

bool loadsEveryGame(ByteSource& input, const std::string& fileName, EcoGroups& accepted,
                    std::size_t chunkSize) {
    std::ostream discarded(nullptr);
    InputTail tail(input);
    // A load ends quietly at tag pairs that no termination marker follows; the full check
    // tells of them.
    return indexGames(tail, fileName, discarded, accepted, chunkSize).complete() &&
           !tail.holdsBracketFrom(endOfLastGame(accepted));
}

CheckSummary checkCollectionQuickly(ByteSource& input, const std::string& fileName,
                                    const CheckListener& listener, EcoGroups& accepted,
                                    std::size_t chunkSize) {
    // Assigned afresh, so that the memory of earlier ranges goes back.
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    if (listener.wantsAcceptedTags())
        return checkCollection(input, fileName, listener, accepted[0], chunkSize);
    if (loadsEveryGame(input, fileName, accepted, chunkSize)) {
        CheckSummary summary;
        summary.accepted = gamesIn(accepted);
        summary.gamesRead = summary.accepted;
        return summary;
    }
    for (auto& run : accepted)
        run = GameList<GameSpan>{};
    OffsetSource fromStart(input, 0);
    return checkCollection(fromStart, fileName, listener, accepted[0], chunkSize);
}

}  // namespace quorvane
