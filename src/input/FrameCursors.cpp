// FrameCursors: positional reads of a file of frames, each frame decoded front to back.
#include "input/FrameCursors.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvane {

namespace {

constexpr std::size_t kNoFrame = std::numeric_limits<std::size_t>::max();

}  // namespace

// piece[0, pieceSize) holds the frame's bytes from pieceStart on; the reader stands after them.
struct FrameCursors::Cursor {
    std::unique_ptr<FrameReader> reader;
    std::unique_ptr<char[]> piece;
    std::size_t frame = kNoFrame;
    std::uint64_t pieceStart = 0;
    std::size_t pieceSize = 0;
    bool atFrameEnd = false;
    bool busy = false;
};

FrameCursors::FrameCursors(const FrameCodec& codec, ByteSource& compressed, std::size_t most)
    : codec_(codec), compressed_(compressed), most_(std::max<std::size_t>(most, 1)) {}

FrameCursors::~FrameCursors() = default;

void FrameCursors::forget() {
    const std::lock_guard lock(mutex_);
    cursors_.clear();
    failedFrames_.clear();
    framesLeftHalfway_.clear();
    wholeFrames_.clear();
}

ReadResult FrameCursors::readAt(std::size_t frame, std::uint64_t size, std::uint64_t within,
                                char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    {
        const std::lock_guard lock(mutex_);
        if (failedFrames_.contains(frame)) return ReadResult::Error;
    }
    if (capacity == 0) return ReadResult::Data;
    Cursor& cursor = take(frame, within);
    bool served = false;
    try {
        served = serve(cursor, frame, size, within, buffer, capacity, count);
    } catch (...) {
        giveBack(cursor, true, size);
        throw;
    }
    if (!served) {
        count = 0;
        {
            const std::lock_guard lock(mutex_);
            failedFrames_.insert(frame);
        }
        giveBack(cursor, true, size);
        return ReadResult::Error;
    }
    giveBack(cursor, false, size);
    return ReadResult::Data;
}

bool FrameCursors::finishFramesLeftHalfway() {
    const std::map<std::size_t, std::uint64_t> halfway = [&] {
        const std::lock_guard lock(mutex_);
        return framesLeftHalfway_;
    }();
    bool allWhole = true;
    for (const auto& [frame, size] : halfway) {
        char last = 0;
        std::size_t count = 0;
        if (readAt(frame, size, size - 1, &last, 1, count) != ReadResult::Data) allWhole = false;
    }
    return allWhole;
}

// An idle cursor stopped in the frame at or before `within`, the nearest; else a new one while
// fewer than `most_` are kept, or while every one is busy; else the idle one least worth
// keeping.
FrameCursors::Cursor& FrameCursors::take(std::size_t frame, std::uint64_t within) {
    const std::lock_guard lock(mutex_);
    auto chosen = cursors_.end();
    for (auto it = cursors_.begin(); it != cursors_.end(); ++it) {
        const Cursor& cursor = **it;
        if (cursor.busy || cursor.frame != frame || cursor.pieceStart > within) continue;
        if (chosen == cursors_.end() || cursor.pieceStart > (*chosen)->pieceStart) chosen = it;
    }
    if (chosen == cursors_.end() && cursors_.size() >= most_) chosen = leastWorthKeeping();
    if (chosen == cursors_.end()) {
        cursors_.push_front(std::make_unique<Cursor>());
        chosen = cursors_.begin();
    }
    cursors_.splice(cursors_.begin(), cursors_, chosen);
    Cursor& cursor = *cursors_.front();
    cursor.busy = true;
    return cursor;
}

// A cursor that failed is let go of its frame; one that served a read notes whether its frame
// (of `size` bytes) is now read to its end. Beyond `most_`, the idle ones least worth keeping
// go.
void FrameCursors::giveBack(Cursor& cursor, bool failed, std::uint64_t size) {
    const std::lock_guard lock(mutex_);
    cursor.busy = false;
    if (failed) {
        cursor.frame = kNoFrame;
    } else if (cursor.atFrameEnd) {
        wholeFrames_.insert(cursor.frame);
        framesLeftHalfway_.erase(cursor.frame);
    } else if (!wholeFrames_.contains(cursor.frame)) {
        framesLeftHalfway_.emplace(cursor.frame, size);
    }
    while (cursors_.size() > most_) {
        const auto idle = leastWorthKeeping();
        if (idle == cursors_.end()) break;
        cursors_.erase(idle);
    }
}

// Between two reads a cursor is idle, also while its reader goes through the bytes it was
// given and will be back for the next. So the idle cursors let go first are those with least
// to lose: one that has read its frame to the end, then one still in its frame's first piece
// (it read across a cut, into the next part's frame), and only then the one used longest ago.
// Called with the lock held.
std::list<std::unique_ptr<FrameCursors::Cursor>>::iterator FrameCursors::leastWorthKeeping() {
    const auto worth = [](const Cursor& cursor) {
        if (cursor.frame == kNoFrame || cursor.atFrameEnd) return 0;
        return cursor.pieceStart == 0 ? 1 : 2;
    };
    auto chosen = cursors_.end();
    for (auto it = cursors_.begin(); it != cursors_.end(); ++it) {
        if ((*it)->busy) continue;
        if (chosen == cursors_.end() || worth(**it) <= worth(**chosen)) chosen = it;
    }
    return chosen;
}

// Outside the lock: the cursor is this thread's until given back. A read that goes on from
// where the cursor stands is decoded straight into `buffer`, and its last bytes kept, for a
// reader that steps back a little; other reads are served from the piece they fall in.
bool FrameCursors::serve(Cursor& cursor, std::size_t frame, std::uint64_t size,
                         std::uint64_t within, char* buffer, std::size_t capacity,
                         std::size_t& count) {
    // Each on its own: where memory ran short for the piece, the reader made before it stays.
    if (!cursor.reader) cursor.reader = codec_.frameReader();
    if (!cursor.piece) cursor.piece = std::make_unique_for_overwrite<char[]>(kCursorPieceBytes);
    if (cursor.frame != frame || within < cursor.pieceStart) {
        cursor.frame = frame;
        cursor.pieceStart = 0;
        cursor.pieceSize = 0;
        cursor.atFrameEnd = false;
        cursor.reader->start(compressed_, frame);
    }
    if (within == cursor.pieceStart + cursor.pieceSize && capacity >= kCursorPieceBytes) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size - within));
        if (!decodeInto(cursor, buffer, wanted, within + wanted == size)) return false;
        const std::size_t kept = std::min(wanted, kCursorPieceBytes);
        std::memcpy(cursor.piece.get(), buffer + wanted - kept, kept);
        cursor.pieceStart = within + wanted - kept;
        cursor.pieceSize = kept;
        count = wanted;
        return true;
    }
    while (within >= cursor.pieceStart + cursor.pieceSize) {
        cursor.pieceStart += cursor.pieceSize;
        cursor.pieceSize = 0;
        const auto wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(kCursorPieceBytes, size - cursor.pieceStart));
        if (!decodeInto(cursor, cursor.piece.get(), wanted, cursor.pieceStart + wanted == size)) {
            return false;
        }
        cursor.pieceSize = wanted;
    }
    const auto offset = static_cast<std::size_t>(within - cursor.pieceStart);
    count = std::min(capacity, cursor.pieceSize - offset);
    std::memcpy(buffer, cursor.piece.get() + offset, count);
    return true;
}

// Exactly `wanted` bytes, or false. Bytes that end the frame are taken only with the frame's
// end found right after them: a frame that decodes to another size than it was given fails
// before any read gets a byte past where its text was taken to end.
bool FrameCursors::decodeInto(Cursor& cursor, char* out, std::size_t wanted, bool endsFrame) {
    for (std::size_t filled = 0; filled < wanted;) {
        std::size_t got = 0;
        if (cursor.reader->next(out + filled, wanted - filled, got) != ReadResult::Data) {
            return false;
        }
        filled += got;
    }
    if (!endsFrame) return true;
    char past = 0;
    std::size_t got = 0;
    cursor.atFrameEnd = cursor.reader->next(&past, 1, got) == ReadResult::End;
    return cursor.atFrameEnd;
}

}  // namespace quorvane
