// SpanRecorder: turns accepted games into byte ranges in their ECO groups.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/GameSpan.h"
#include "pgn/GameSink.h"

namespace quorvane {

// Appends each accepted game to the group of its ECO letter as the byte range of its lines.
//
// A game's range ends where the line of its marker ends, which the reader may only learn
// later. The games still waiting for it all end on that line, and all but the first of them
// also begin there (they cover no line); so per group they are the last entries, and only
// the first waiting game needs remembering.
class SpanRecorder final : public GameSink {
  public:
    explicit SpanRecorder(EcoGroups& groups) : groups_(groups) {}

    void gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) override;
    void linesEnded(std::uint64_t lineEnd) override;

    bool waiting() const { return waiting_; }

  private:
    EcoGroups& groups_;
    std::uint64_t nextBegin_ = 0;
    bool waiting_ = false;
    std::array<std::size_t, kEcoGroupCount> firstWaiting_{};
    std::size_t firstGroup_ = 0;  // the group of the first waiting game
};

}  // namespace quorvane
