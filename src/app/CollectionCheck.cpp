#include "app/CollectionCheck.h"

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string_view>

#include "pgn/ByteClass.h"
#include "pgn/PgnGame.h"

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
    {"Game Termination Marker different from Result", true},
    {"game termination marker different from result", true},
    {"'White' missing (in game above current line)", true},
    {"'Black' missing (in game above current line)", true},
    {"'Result' missing (in game above current line)", true},
    {"'ECO' required (in game above current line)", true},
    {"ECO beginning with 'A'..'E' expected (in game above current line)", true},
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

// The byte ranges of the accepted games. A game read to its marker ends where the line of
// the reader's lookahead after the marker ends, which the reader may only see a chunk
// later; games waiting for that answer all end on one line, and all but the first begin
// there too (they cover no line). A game refused by a syntax error ends where reading
// resumes, a line start that is known at once.
class CheckedSpans {
  public:
    explicit CheckedSpans(GameList<GameSpan>& accepted) : accepted_(accepted) {}

    // With the reader on the first byte of the game's first token.
    void beginGame(const PgnParser& parser) { firstLineStart_ = lineStartOf(parser); }

    // The end of a game read to its marker. Returns the line it shares with the previous
    // game when one of the two is refused: the accepted one is then left out.
    std::optional<std::int64_t> endAtMarker(PgnParser& parser, bool accepted) {
        settle(parser);
        moveBoundaryBeforeFirstLine(accepted);
        const std::optional<std::int64_t> shared = sharedLine(accepted);
        if (accepted) accepted_.push_back(GameSpan{waiting_.empty() ? nextBegin_ : 0, 0});
        if (shared) leaveOut(accepted_.size() - 1);
        waiting_.push_back(accepted ? accepted_.size() - 1 : kRefused);
        previous_ = GameEnd{};
        previous_.accepted = accepted;
        if (!parser.atEnd()) {
            if (parser.current() == '\n') {
                previous_.lineFeedAfterMarker = parser.offset();
            } else {
                previous_.markerLineStart = lineStartOf(parser);
                previous_.markerLine = parser.line();
            }
        }
        parser.requestLineEnd();
        settle(parser);
        return shared;
    }

    // A game refused by a syntax error, with the reader where reading resumes: a line
    // start, or the end of the input.
    std::optional<std::int64_t> endBefore(const PgnParser& parser, std::uint64_t resumeOffset) {
        settle(parser);
        moveBoundaryBeforeFirstLine(false);
        // Unreachable: the reader has passed every earlier game's line end on its way here.
        if (!waiting_.empty()) settleWith(resumeOffset);
        const std::optional<std::int64_t> shared = sharedLine(false);
        if (shared) leaveOut(accepted_.size() - 1);
        nextBegin_ = resumeOffset;
        previous_ = GameEnd{};
        return shared;
    }

    std::uint64_t leftOutCount() const { return leftOut_.size(); }

    // At the end of the input the last line ends one past it, where its line feed would be.
    // That is the answer to a request still open, as for a game whose marker is followed by
    // nothing but a carriage return.
    void finish(const PgnParser& parser) {
        settle(parser);
        if (!waiting_.empty()) settleWith(parser.offset() + 1);
        if (leftOut_.empty()) return;
        GameList<GameSpan> kept;
        for (std::size_t i = 0, next = 0; i < accepted_.size(); ++i) {
            if (next < leftOut_.size() && leftOut_[next] == i) {
                ++next;
            } else {
                kept.push_back(accepted_[i]);
            }
        }
        accepted_ = std::move(kept);
    }

  private:
    static constexpr std::size_t kRefused = static_cast<std::size_t>(-1);

    struct GameEnd {
        bool accepted = false;
        // The line feed right after the marker, if there is one.
        std::optional<std::uint64_t> lineFeedAfterMarker;
        // Else, when more of the input follows, the start and number of the marker's line.
        std::optional<std::uint64_t> markerLineStart;
        std::int64_t markerLine = 0;
    };

    // A game may share lines with a refused game before it and another after it.
    void leaveOut(std::size_t index) {
        if (leftOut_.empty() || leftOut_.back() != index) leftOut_.push_back(index);
    }

    static std::uint64_t lineStartOf(const PgnParser& parser) {
        return parser.offset() - static_cast<std::uint64_t>(parser.column() - 1);
    }

    void settle(const PgnParser& parser) {
        if (!waiting_.empty() && parser.lineEnd()) settleWith(*parser.lineEnd());
    }

    void settleWith(std::uint64_t end) {
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            if (waiting_[i] == kRefused) continue;
            GameSpan& span = accepted_[waiting_[i]];
            if (i > 0) span.begin = end;
            span.end = end;
        }
        waiting_.clear();
        nextBegin_ = end;
    }

    // The span rule gives the line after a marker that the line end follows directly to the
    // game of that marker. Where that game and the next one are one accepted and one
    // refused, and the next one begins on that line, the line goes with the next one: the
    // copy then holds no line of a refused game and every line of an accepted one. The
    // previous game is then the only one waiting, since its lookahead is the line end that
    // answers every earlier request.
    void moveBoundaryBeforeFirstLine(bool accepted) {
        if (!previous_.lineFeedAfterMarker || previous_.accepted == accepted) return;
        const std::uint64_t boundary = *previous_.lineFeedAfterMarker + 1;
        if (firstLineStart_ != boundary) return;
        if (!waiting_.empty()) {
            settleWith(boundary);
            return;
        }
        if (previous_.accepted) accepted_[accepted_.size() - 1].end = boundary;
        nextBegin_ = boundary;
    }

    // A game that begins on the line on which the previous one's marker ends shares that
    // line with it. Lines are copied whole, so when one of the two is refused, the accepted
    // one cannot be written without text of the refused one.
    std::optional<std::int64_t> sharedLine(bool accepted) const {
        if (!previous_.markerLineStart || previous_.accepted == accepted ||
            *previous_.markerLineStart != firstLineStart_) {
            return std::nullopt;
        }
        return previous_.markerLine;
    }

    GameList<GameSpan>& accepted_;
    std::vector<std::size_t> waiting_;  // indexes into accepted_, or kRefused
    std::vector<std::size_t> leftOut_;  // indexes into accepted_, ascending
    std::uint64_t nextBegin_ = 0;
    std::uint64_t firstLineStart_ = 0;
    GameEnd previous_;
};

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
    CheckedSpans spans(accepted);
    ReasonTally tally;
    CheckSummary summary;
    PgnGame game;
    RefusedGame refused;
    const auto reportLeftOut = [&](std::optional<std::int64_t> sharedLine, bool lastAccepted) {
        if (!sharedLine) return;
        const std::uint64_t last = summary.gamesRead;
        if (listener.leftOut) {
            listener.leftOut(lastAccepted ? LeftOutGame{last, last - 1, *sharedLine}
                                          : LeftOutGame{last - 1, last, *sharedLine});
        }
    };
    for (;;) {
        // Blanks and comments before a game are passed over by the reader anyway; passing
        // them here first shows where the game's text begins.
        parser.skipBlanks();
        const std::uint64_t startOffset = parser.offset();
        if (!parser.atEnd()) spans.beginGame(parser);
        const bool gameAccepted = game.read(parser);
        if (parser.readFailed()) break;
        if (gameAccepted) {
            ++summary.gamesRead;
            ++summary.accepted;
            if (listener.accepted) listener.accepted(summary.gamesRead, game.tags);
            reportLeftOut(spans.endAtMarker(parser, true), true);
            continue;
        }
        if (parser.ok()) break;  // the end of the input at game level

        ++summary.gamesRead;
        ++summary.refused;
        refused.number = summary.gamesRead;
        refused.diagnostic = parser.diagnostic();
        refused.facts.clear();
        collectFacts(refused, game.tags, parser);
        refused.startOffset = startOffset;
        refused.readToMarker = isReadToMarker(refused.diagnostic.message);
        tally.add(refused.diagnostic.message);
        if (listener.refused) listener.refused(refused);

        parser.clearDiagnostic();
        if (refused.readToMarker) {
            reportLeftOut(spans.endAtMarker(parser, false), false);
        } else {
            skipToNextGameStart(parser);
            if (parser.readFailed()) break;
            reportLeftOut(spans.endBefore(parser, parser.offset()), false);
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

}  // namespace quorvane
