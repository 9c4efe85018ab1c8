// Checks a collection game by game, with the reader's diagnostics as refusals.
#include "checker/CollectionCheck.h"

#include <algorithm>
#include <array>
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

CheckSummary checkCollection(ByteSource& input, const std::string& fileName,
                             const CheckListener& listener, GameList<GameSpan>& accepted,
                             std::size_t chunkSize) {
    // The refusals are reported to the listener; the reader's own lines go nowhere.
    std::ostream discarded(nullptr);
    GameRecorder recorder(input, listener.wantsGameTexts());
    InputTail recent(recorder);
    PgnParser parser(recent, fileName, discarded, ReadPosition{}, chunkSize);
    CheckedSpans spans(accepted, [&](const LeftOutGame& game) { listener.leftOut(game); });
    ReasonTally tally;
    CheckSummary summary;
    PgnGame game;
    RefusedGame refused;
    for (;;) {
        // Blanks and comments before a game are passed over by the reader anyway; passing
        // them here first shows where the game's text begins.
        spans.passGapBeforeGame(parser);
        const std::uint64_t startOffset = parser.offset();
        const ReadPosition start{startOffset, parser.line(), parser.column() - 1};
        recorder.markAt(startOffset);
        const bool gameAccepted = game.read(parser);
        if (parser.readFailed()) break;
        const auto handOn = [&](bool acceptedByReader) {
            if (!listener.wantsGameTexts()) return;
            const std::uint64_t end = parser.offset();
            listener.readToMarker(GameText{summary.gamesRead, recorder.bytes(startOffset, end),
                                           start, acceptedByReader,
                                           recorder.holds(startOffset, end)});
        };
        if (gameAccepted) {
            ++summary.gamesRead;
            handOn(true);
            const GameVerdict* verdict = listener.verdictFor(summary.gamesRead);
            if (verdict && verdict->kind == GameVerdict::Kind::Refused) {
                ++summary.refused;
                describeMovesRefusal(refused, startOffset, *verdict);
                tally.add(refused.diagnostic);
                listener.refused(refused);
                spans.endAtMarker(parser, summary.gamesRead, false);
                continue;
            }
            if (verdict) listener.movesSkipped(*verdict);
            ++summary.accepted;
            listener.accepted(summary.gamesRead, game.tags);
            spans.endAtMarker(parser, summary.gamesRead, true);
            continue;
        }
        if (parser.ok()) {  // the end of the input at game level
            if (game.tagSections() > 0) {
                summary.unfinished =
                    UnfinishedGame{summary.gamesRead + 1, start.line, game.tagSections(),
                                   parser.unclosedCommentLine(), parser.unclosedCommentColumn()};
                listener.unfinished(*summary.unfinished);
            }
            break;
        }

        ++summary.gamesRead;
        describeRefusal(refused, summary.gamesRead, startOffset, parser, game.tags);
        const GameVerdict* unnamed = nullptr;
        if (isEcoRefusal(refused)) {
            handOn(false);
            const GameVerdict* verdict = listener.verdictFor(summary.gamesRead);
            if (verdict && verdict->kind == GameVerdict::Kind::Classified) {
                ++summary.accepted;
                listener.classified(start.line, *verdict);
                parser.clearDiagnostic();
                spans.endAtMarker(parser, summary.gamesRead, true);
                continue;
            }
            if (verdict && verdict->kind == GameVerdict::Kind::Refused)
                describeMovesRefusal(refused, startOffset, *verdict);
            if (verdict && verdict->kind == GameVerdict::Kind::Unnamed) unnamed = verdict;
        }
        ++summary.refused;
        tally.add(refused.diagnostic);
        listener.refused(refused);
        if (unnamed) listener.unnamed(*unnamed);

        parser.clearDiagnostic();
        if (refused.readToMarker) {
            spans.endAtMarker(parser, summary.gamesRead, false);
        } else {
            const PassedOverLines passed =
                skipToNextGameStart(parser, errorLineOpensWithBracket(parser, game, recent));
            if (parser.readFailed()) break;
            // Blank lines, and the rest of the error's own line, go without saying.
            if (passed.first > 0) {
                listener.skipped(SkippedLines{summary.gamesRead, passed.first, passed.last});
            }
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

bool loadsEveryGame(ByteSource& input, const std::string& fileName, EcoGroups& accepted,
                    std::size_t chunkSize) {
    std::ostream discarded(nullptr);
    InputTail tail(input);
    // A load ends quietly at tag pairs that no termination marker follows; the full check
    // tells of them.
    return indexGames(tail, fileName, discarded, accepted, chunkSize) &&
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
