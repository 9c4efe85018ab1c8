// GameSink: where a reader hands the games it accepts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvane {

// Receives the games a reader accepts, in file order, and where their last lines end.
class GameSink {
  public:
    virtual ~GameSink() = default;

    // A game was accepted; `markerEnd` is the offset of the reader's lookahead byte right
    // after its termination marker (the line feed of a folded CRLF pair stands for the pair).
    virtual void gameAccepted(std::size_t ecoGroup, std::uint64_t markerEnd) = 0;

    // Every game accepted since the previous call ends with the line that ends at `lineEnd`:
    // one past its line feed, or one past the end of the input for a last line without one.
    virtual void linesEnded(std::uint64_t lineEnd) = 0;
};

}  // namespace quorvane
