// FrameCursors: positional reads of a file of frames, each frame decoded front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "input/ByteSource.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// How much of its frame's text a cursor holds at a time.
inline constexpr std::size_t kCursorPieceBytes = std::size_t{64} << 10;

// Readers of single frames (FrameCodec::frameReader), each stopped somewhere in its frame
// with the piece of text it decoded last. A positional read is served by a cursor that
// stopped in its frame at or before it, which decodes on to it, or else by one started at the
// frame's start. Readers that go forward through a frame, as the parts of a load and a copy's
// reads of one frame do, so decode it once, and each holds only its decoder's window and one
// piece rather than the whole frame. Safe for several threads: each read takes a cursor of
// its own for its time.
class FrameCursors {
  public:
    // `most` cursors are kept when idle, about as many as threads read at once. `codec` and
    // `compressed` outlive the cursors.
    FrameCursors(const FrameCodec& codec, ByteSource& compressed, std::size_t most);
    ~FrameCursors();

    FrameCursors(const FrameCursors&) = delete;
    FrameCursors& operator=(const FrameCursors&) = delete;

    // The bytes of frame `frame`, taken to be `size` bytes once decoded, from byte `within`
    // (below `size`) of it on. Error once the frame fails to decode or decodes to another
    // size, for this read and every later one of that frame. Memory that cannot be had
    // throws std::bad_alloc.
    ReadResult readAt(std::size_t frame, std::uint64_t size, std::uint64_t within, char* buffer,
                      std::size_t capacity, std::size_t& count);

    // Decodes the rest of each frame that reads were given bytes of but that no cursor has
    // read to its end: false when one of them fails, which the reads of its bytes could not
    // tell. Called while no other thread reads.
    bool finishFramesLeftHalfway();

    // Lets every cursor go, and what was learnt of failed frames: the frames' sizes have
    // changed. Called while no other thread reads.
    void forget();

  private:
    struct Cursor;
    Cursor& take(std::size_t frame, std::uint64_t within);
    void giveBack(Cursor& cursor, bool failed, std::uint64_t size);
    std::list<std::unique_ptr<Cursor>>::iterator leastWorthKeeping();
    bool serve(Cursor& cursor, std::size_t frame, std::uint64_t size, std::uint64_t within,
               char* buffer, std::size_t capacity, std::size_t& count);
    static bool decodeInto(Cursor& cursor, char* out, std::size_t wanted, bool endsFrame);

    const FrameCodec& codec_;
    ByteSource& compressed_;
    const std::size_t most_;
    std::mutex mutex_;
    // The cursor used last first.
    std::list<std::unique_ptr<Cursor>> cursors_;
    std::set<std::size_t> failedFrames_;
    // The frames that reads were given bytes of, with their sizes, until one is read to its
    // end; and the frames that have been.
    std::map<std::size_t, std::uint64_t> framesLeftHalfway_;
    std::set<std::size_t> wholeFrames_;
};

}  // namespace quorvane
