// Collects the accepted ranges of a check and finds the games that share lines with refused ones.
#include "checker/CheckedSpans.h"

#include "pgn/ByteClass.h"

namespace quorvane {

namespace {

// The first two line starts of a gap, and whether each lies inside a brace comment.
class GapLines final : public BlankObserver {
  public:
    explicit GapLines(CheckedSpans::Gap& gap) : gap_(gap) {}

    void passed(bool braceComment, std::int64_t lineFeeds) override {
        for (std::int64_t i = 0; i < lineFeeds; ++i) {
            ++gap_.lineStarts;
            if (gap_.lineStarts == 1) gap_.firstInComment = braceComment;
            if (gap_.lineStarts == 2) gap_.secondInComment = braceComment;
            if (gap_.lineStarts >= 2) return;
        }
    }

  private:
    CheckedSpans::Gap& gap_;
};

}  // namespace

// The reader's own skipping, told where its line starts fall.
CheckedSpans::GapSeen CheckedSpans::passGapBeforeGame(PgnParser& parser) {
    GapSeen seen;
    GapLines lines(seen.gap);
    parser.skipBlanks(&lines);
    if (!parser.atEnd()) seen.firstLineStart = lineStartOf(parser);
    return seen;
}

CheckedSpans::MarkerSeen CheckedSpans::seeMarkerEnd(PgnParser& parser) {
    MarkerSeen seen;
    seen.lineEndBefore = parser.lineEnd();
    seen.end.atMarker = true;
    if (!parser.atEnd()) {
        if (parser.current() == '\n') {
            seen.end.lineFeedAfterMarker = parser.offset();
        } else {
            seen.end.markerLineStart = lineStartOf(parser);
        }
    }
    parser.requestLineEnd();
    seen.lineEndAfter = parser.lineEnd();
    return seen;
}

CheckedSpans::ResumeSeen CheckedSpans::seeResume(const PgnParser& parser) {
    return ResumeSeen{parser.lineEnd(), parser.offset()};
}

CheckedSpans::InputEndSeen CheckedSpans::seeInputEnd(const PgnParser& parser) {
    return InputEndSeen{parser.lineEnd(), parser.offset()};
}

void CheckedSpans::gapPassed(const GapSeen& seen) {
    gap_ = seen.gap;
    if (seen.firstLineStart) firstLineStart_ = *seen.firstLineStart;
}

void CheckedSpans::endAtMarker(const MarkerSeen& seen, std::uint64_t number, bool accepted) {
    settle(seen.lineEndBefore);
    if (accepted) accepted_.push_back(GameSpan{waiting_.empty() ? nextBegin_ : 0, 0});
    const std::size_t index = accepted ? accepted_.size() - 1 : kRefused;
    waiting_.push_back(index);
    joinRun(number, index);
    previous_ = seen.end;
    settle(seen.lineEndAfter);
}

void CheckedSpans::endBefore(const ResumeSeen& seen, std::uint64_t number) {
    settle(seen.lineEndBefore);
    // Unreachable: the reader has passed every earlier game's line end on its way here.
    if (!waiting_.empty()) settleWith(seen.resumeOffset);
    joinRun(number, kRefused);
    nextBegin_ = seen.resumeOffset;
    previous_ = GameEnd{};
}

// The last line ends one past the input, where its line feed would be. That is the answer to
// a request still open, as for a game whose marker is followed by nothing but a carriage
// return.
void CheckedSpans::finish(const InputEndSeen& seen) {
    settle(seen.lineEnd);
    if (!waiting_.empty()) settleWith(seen.offset + 1);
    closeRun();
    for (const Boundary& moved : movedBoundaries_) {
        GameSpan& span = accepted_[moved.index];
        (moved.isBegin ? span.begin : span.end) = moved.offset;
    }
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

void CheckedSpans::settle(const std::optional<std::uint64_t>& lineEnd) {
    if (!waiting_.empty() && lineEnd) settleWith(*lineEnd);
}

void CheckedSpans::settleWith(std::uint64_t end) {
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (waiting_[i] == kRefused) continue;
        GameSpan& span = accepted_[waiting_[i]];
        if (i > 0) span.begin = end;
        span.end = end;
    }
    waiting_.clear();
    nextBegin_ = end;
}

// A game joins the run of the game before it when it begins on the line on which that one's
// marker ends, or when a brace comment runs from that line to the next; otherwise that run
// is complete, and the game begins a run of its own.
void CheckedSpans::joinRun(std::uint64_t number, std::size_t index) {
    const bool onMarkerLine =
        previous_.markerLineStart && *previous_.markerLineStart == firstLineStart_;
    const bool commentAcross = previous_.atMarker && gap_.firstInComment;
    if (!onMarkerLine && !commentAcross) {
        closeRun();
        run_.first = index;
        if (previous_.lineFeedAfterMarker) {
            const std::uint64_t lineAfter = *previous_.lineFeedAfterMarker + 1;
            if (firstLineStart_ == lineAfter || gap_.secondInComment) {
                run_.lineAfterMarkerLine = lineAfter;
                run_.before = lastWritten_;
            }
        }
    }
    if (index != kRefused) {
        run_.accepted.emplace_back(number, index);
    } else if (!run_.firstRefused) {
        run_.firstRefused = number;
    }
    run_.last = index;
}

void CheckedSpans::closeRun() {
    const bool written = !run_.firstRefused;
    if (!written) {
        for (const auto& [number, index] : run_.accepted) {
            leftOut_.push_back(index);
            if (onLeftOut_) onLeftOut_(LeftOutGame{number, *run_.firstRefused});
        }
    }
    const bool firstWritten = written && run_.first != kRefused;
    if (run_.lineAfterMarkerLine && (run_.before != kRefused) != firstWritten) {
        if (firstWritten) {
            movedBoundaries_.push_back({run_.first, true, *run_.lineAfterMarkerLine});
        } else {
            movedBoundaries_.push_back({run_.before, false, *run_.lineAfterMarkerLine});
        }
    }
    lastWritten_ = written ? run_.last : kRefused;
    run_.accepted.clear();  // keeps its storage: a run is closed after nearly every game
    run_.firstRefused.reset();
    run_.first = run_.last = run_.before = kRefused;
    run_.lineAfterMarkerLine.reset();
}

}  // namespace quorvane
