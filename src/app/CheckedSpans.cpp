#include "app/CheckedSpans.h"

#include <utility>

namespace quorvane {

std::optional<std::int64_t> CheckedSpans::endAtMarker(PgnParser& parser, bool accepted) {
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

std::optional<std::int64_t> CheckedSpans::endBefore(const PgnParser& parser,
                                                    std::uint64_t resumeOffset) {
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

// The last line ends one past the input, where its line feed would be. That is the answer to
// a request still open, as for a game whose marker is followed by nothing but a carriage
// return.
void CheckedSpans::finish(const PgnParser& parser) {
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

std::optional<std::int64_t> CheckedSpans::sharedLine(bool accepted) const {
    if (!previous_.markerLineStart || previous_.accepted == accepted ||
        *previous_.markerLineStart != firstLineStart_) {
        return std::nullopt;
    }
    return previous_.markerLine;
}

// A game may share lines with a refused game before it and another after it.
void CheckedSpans::leaveOut(std::size_t index) {
    if (leftOut_.empty() || leftOut_.back() != index) leftOut_.push_back(index);
}

}  // namespace quorvane
