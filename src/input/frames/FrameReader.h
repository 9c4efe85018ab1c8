// FrameReader: one frame's text, decoded front to back a piece at a time.
#pragma once

#include <cstddef>

#include "core/ReadResult.h"
#include "input/ByteSource.h"

namespace quorvane {

// Holds what its decoder needs to go on (a Zstandard frame's window) rather than the frame's
// whole text, so that a reader of a large frame costs little memory. Each reader is used by
// one thread at a time.
class FrameReader {
  public:
    virtual ~FrameReader() = default;

    // Ready for the first byte of frame `frame` of `compressed`, keeping the memory it has.
    virtual void start(ByteSource& compressed, std::size_t frame) = 0;
    // Fills [out, out + capacity) with the frame's next bytes: Data with `count` set, fewer
    // than asked only where the frame ends; End once it has ended where its compressed bytes
    // end; Error where it fails to decode. Memory that cannot be had throws std::bad_alloc.
    virtual ReadResult next(char* out, std::size_t capacity, std::size_t& count) = 0;
};

}  // namespace quorvane
