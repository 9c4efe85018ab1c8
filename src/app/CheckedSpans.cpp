#include "app/CheckedSpans.h"

namespace quorvane {

void CheckedSpans::endAtMarker(PgnParser& parser, std::uint64_t number, bool accepted) {
    settle(parser);
    moveBoundaryBeforeFirstLine(accepted);
    if (accepted) accepted_.push_back(GameSpan{waiting_.empty() ? nextBegin_ : 0, 0});
    waiting_.push_back(accepted ? accepted_.size() - 1 : kRefused);
    joinRun(number, accepted);
    previous_ = GameEnd{};
    previous_.accepted = accepted;
    if (!parser.atEnd()) {
        if (parser.current() == '\n') {
            previous_.lineFeedAfterMarker = parser.offset();
        } else {
            previous_.markerLineStart = lineStartOf(parser);
        }
    }
    parser.requestLineEnd();
    settle(parser);
}

void CheckedSpans::endBefore(const PgnParser& parser, std::uint64_t number,
                             std::uint64_t resumeOffset) {
    settle(parser);
    moveBoundaryBeforeFirstLine(false);
    // Unreachable: the reader has passed every earlier game's line end on its way here.
    if (!waiting_.empty()) settleWith(resumeOffset);
    joinRun(number, false);
    nextBegin_ = resumeOffset;
    previous_ = GameEnd{};
}

// The last line ends one past the input, where its line feed would be. That is the answer to
// a request still open, as for a game whose marker is followed by nothing but a carriage
// return.
void CheckedSpans::finish(const PgnParser& parser) {
    settle(parser);
    if (!waiting_.empty()) settleWith(parser.offset() + 1);
    closeRun();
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

void CheckedSpans::settle(const PgnParser& parser) {
    if (!waiting_.empty() && parser.lineEnd()) settleWith(*parser.lineEnd());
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

// When the previous game is still waiting here, it is the only one: its lookahead is the
// line end that answers every earlier request.
void CheckedSpans::moveBoundaryBeforeFirstLine(bool accepted) {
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

// A game joins the run of the game before it when it begins on the line on which that one's
// marker ends.
void CheckedSpans::joinRun(std::uint64_t number, bool accepted) {
    if (!previous_.markerLineStart || *previous_.markerLineStart != firstLineStart_) closeRun();
    if (accepted) {
        run_.accepted.emplace_back(number, accepted_.size() - 1);
    } else if (!run_.firstRefused) {
        run_.firstRefused = number;
    }
}

void CheckedSpans::closeRun() {
    if (run_.firstRefused) {
        for (const auto& [number, index] : run_.accepted) {
            leftOut_.push_back(index);
            if (onLeftOut_) onLeftOut_(LeftOutGame{number, *run_.firstRefused});
        }
    }
    run_.accepted.clear();
    run_.firstRefused.reset();
}

}  // namespace quorvane
