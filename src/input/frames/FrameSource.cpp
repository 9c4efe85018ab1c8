// FrameSource: the text of a compressed file of independent frames, read at any offset by
// several threads.
#include "input/frames/FrameSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>

#include "input/ChunkBuffer.h"

namespace quorvane {

// One frame's text, or the failure to decode it. Filled by the thread that asked first; the
// others wait until `isDecoded`.
struct FrameSource::DecodedFrame {
    std::size_t frame = 0;
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool isDecoded = false;
    bool failed = false;
    // Set once a read has taken its last byte: a reader that has read a frame to its end has
    // moved on, while one that stopped inside it will be back for the rest.
    mutable std::atomic<bool> readToItsEnd = false;
    std::exception_ptr thrown;
};

FrameSource::FrameSource(std::unique_ptr<ByteSource> compressed, std::unique_ptr<FrameCodec> codec,
                         const FrameSizes& sizes, unsigned threads)
    : compressed_(std::move(compressed)),
      codec_(std::move(codec)),
      framesKept_(threads + 2),
      threads_(threads),
      guessed_(sizes.guessed),
      textStart_(sizes.textStart) {
    placeFrames(sizes.sizes);
    readFramesFrontToBack();
}

FrameSource::FrameSource(std::unique_ptr<ByteSource> compressed, std::unique_ptr<FrameCodec> codec,
                         unsigned threads)
    : compressed_(std::move(compressed)),
      codec_(std::move(codec)),
      framesKept_(threads + 2),
      threads_(threads),
      guessed_(false),
      sizesPending_(true) {
    placeFrames({});
    readFramesFrontToBack();
}

// One cursor a reading thread is kept, and one more: with no more than the threads, a read
// across a cut (into a frame whose cursor is busy) let go of a cursor another thread was only
// between two reads of, and the load and outputs on the pzstd benchmark decoded 10 to 15 %
// more; each cursor costs a decoder's window.
void FrameSource::readFramesFrontToBack() {
    if (codec_->frameReader()) {
        cursors_ = std::make_unique<FrameCursors>(*codec_, *compressed_, threads_ + 1);
    }
}

FrameSource::~FrameSource() = default;

// The methods that need the sizes include const ones (the size asked for), on a source that is
// never itself const.
void FrameSource::learnSizesOnce() const {
    if (!sizesPending_) return;
    sizesLearnt_.run([this] {
        auto& self = *const_cast<FrameSource*>(this);
        self.learnSizes();
        self.sizesKnown_ = true;
    });
}

// The first frame's size is known already where the opener has looked at the text's start.
bool FrameSource::learnSizes() {
    std::vector<std::size_t> unknown;
    for (std::size_t frame = 0; frame < codec_->frameCount(); ++frame) {
        if (frame > 0 || !firstFrameSize_) unknown.push_back(frame);
    }
    if (std::vector<std::uint64_t> sizes;
        learnFrameSizes(*codec_, *compressed_, unknown, threads_, sizes)) {
        if (firstFrameSize_) sizes[0] = *firstFrameSize_;
        placeFrames(sizes);
        return true;
    }
    startStream();
    return false;
}

// Decodes the first frame alone, for its first bytes.
void FrameSource::learnTextStartOnce() {
    textStartLearnt_.run([this] {
        std::vector<char> scratch;
        const std::optional<std::uint64_t> size =
            codec_->countDecodedBytes(*compressed_, 0, scratch);
        if (!size) return;
        firstFrameSize_ = size;
        const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(*size, kKeptTextStart));
        startBeforeSizes_.assign(scratch.data(), scratch.data() + kept);
    });
}

void FrameSource::placeFrames(const std::vector<std::uint64_t>& sizes) {
    frameStarts_.assign(1, 0);
    for (const std::uint64_t size : sizes)
        frameStarts_.push_back(frameStarts_.back() + size);
}

std::optional<std::uint64_t> FrameSource::parallelReadSize() const {
    learnSizesOnce();
    if (streaming_) return std::nullopt;
    return frameStarts_.back();
}

void FrameSource::settleSize() {
    if (!provedWrong_.load() || streaming_) return;
    kept_.clear();
    keptStarts_.clear();
    if (cursors_) cursors_->forget();
    if (learnSizes()) {
        guessed_ = false;
        provedWrong_ = false;
    }
}

// Read in chunks, as the program reads a file of one frame (ahead of the reader, a chunk at a
// time): where a damaged frame stops the decoder depends on the pieces it decodes into, and
// these are the same.
void FrameSource::startStream() {
    streaming_ = codec_->streamReader(*compressed_);
    streamStarted_ = true;
    streamChunk_ = std::make_unique_for_overwrite<char[]>(kChunkSize);
}

ReadResult FrameSource::readStream(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (streamTaken_ == streamChunkSize_) {
        if (streamEnd_) return *streamEnd_;
        const ReadResult result =
            streaming_->read(streamChunk_.get(), kChunkSize, streamChunkSize_);
        streamTaken_ = 0;
        if (result != ReadResult::Data) {
            streamChunkSize_ = 0;
            streamEnd_ = result;
            return result;
        }
    }
    count = std::min(capacity, streamChunkSize_ - streamTaken_);
    std::memcpy(buffer, streamChunk_.get() + streamTaken_, count);
    streamTaken_ += count;
    streamGiven_ += count;
    return ReadResult::Data;
}

// A frame that fails to decode at the size it was given hands the reading over to a decoder
// of the stream, taken to where the frames read so far end, so that what follows is what a
// reader of the stream gets.
ReadResult FrameSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    learnSizesOnce();
    if (!streaming_) {
        const ReadResult result = readFrom(position_, buffer, capacity, count, false);
        position_ += count;
        const auto after = std::upper_bound(frameStarts_.begin(), frameStarts_.end(), position_);
        framesPassed_.store(static_cast<std::size_t>(after - frameStarts_.begin()) - 1);
        if (result != ReadResult::Error || !provedWrong_.load()) return result;
        if (!readOnAsAStream()) return ReadResult::Error;
    }
    return readStream(buffer, capacity, count);
}

bool FrameSource::readOnAsAStream() {
    startStream();
    const auto scratch = std::make_unique_for_overwrite<char[]>(kChunkSize);
    for (std::uint64_t skipped = 0; skipped < position_;) {
        std::size_t got = 0;
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, position_ - skipped));
        if (readStream(scratch.get(), wanted, got) != ReadResult::Data) return false;
        skipped += got;
    }
    return true;
}

// Before the sizes are learnt, the text's first bytes (what the opener looks at to tell its
// kind) come from the first frame decoded alone, so that the whole file is not decoded before
// the load that watches it starts; anything further learns the sizes first.
ReadResult FrameSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                               std::size_t& count) {
    if (sizesPending_ && !sizesKnown_.load()) {
        learnTextStartOnce();
        if (offset < startBeforeSizes_.size()) {
            count = std::min(capacity, static_cast<std::size_t>(startBeforeSizes_.size() - offset));
            std::memcpy(buffer, startBeforeSizes_.data() + offset, count);
            return ReadResult::Data;
        }
        learnSizesOnce();
    }
    return readFrom(offset, buffer, capacity, count, cursors_ != nullptr);
}

// A front-to-back reader gets a frame's bytes only once the whole frame has decoded: where one
// fails, the reading is handed to a reader of the stream at the frame's start, which fails
// where a reader of the stream fails. Had it been given the frame's bytes as they were
// decoded, it could have read past that place.
ReadResult FrameSource::readFrom(std::uint64_t offset, char* buffer, std::size_t capacity,
                                 std::size_t& count, bool withCursor) {
    if (streaming_) return streaming_->readAt(offset, buffer, capacity, count);
    count = 0;
    if (offset >= frameStarts_.back()) return ReadResult::End;
    if (capacity == 0) return ReadResult::Data;
    if (offset < textStart_.size()) {
        count = std::min(capacity, static_cast<std::size_t>(textStart_.size() - offset));
        std::memcpy(buffer, textStart_.data() + offset, count);
        return ReadResult::Data;
    }
    const std::size_t frame = frameHolding(offset);
    if (withCursor) return readWithCursor(frame, offset, buffer, capacity, count);
    if (readKeptStart(offset, buffer, capacity, count)) return ReadResult::Data;
    const std::shared_ptr<const DecodedFrame> decoded = decodedFrame(frame);
    if (decoded->thrown) std::rethrow_exception(decoded->thrown);
    if (decoded->failed) return ReadResult::Error;
    const auto within = static_cast<std::size_t>(offset - frameStarts_[frame]);
    count = std::min(capacity, decoded->size - within);
    std::memcpy(buffer, decoded->bytes.get() + within, count);
    if (within + count == decoded->size) decoded->readToItsEnd = true;
    return ReadResult::Data;
}

ReadResult FrameSource::readWithCursor(std::size_t frame, std::uint64_t offset, char* buffer,
                                       std::size_t capacity, std::size_t& count) {
    const std::uint64_t start = frameStarts_[frame];
    const ReadResult result = cursors_->readAt(frame, frameStarts_[frame + 1] - start,
                                               offset - start, buffer, capacity, count);
    if (result == ReadResult::Error) provedWrong_ = true;
    return result;
}

void FrameSource::proveWhatWasRead() {
    if (cursors_ && !cursors_->finishFramesLeftHalfway()) provedWrong_ = true;
}

bool FrameSource::findsDamageBefore(std::uint64_t end) {
    if (streaming_) {
        streamEnd_ = ReadResult::Error;
        streamTaken_ = streamChunkSize_ = 0;
        DecodedInput* stream = streaming_->decoded();
        return stream != nullptr && stream->findsDamageBefore(std::min(end, streamGiven_));
    }
    return cursors_ && !cursors_->finishFramesLeftHalfway();
}

// A cursor decodes the start of a frame again at little cost: a piece, not the frame.
void FrameSource::keepAround(const std::vector<std::uint64_t>& offsets) {
    learnSizesOnce();
    const std::lock_guard lock(mutex_);
    keptStarts_.clear();
    if (streaming_ || cursors_) return;
    for (const std::uint64_t offset : offsets) {
        if (offset >= frameStarts_.back()) continue;
        const std::size_t frame = frameHolding(offset);
        const std::uint64_t end = std::min(frameStarts_[frame + 1], offset + kKeptPastOffset);
        keptStarts_.push_back({frame, static_cast<std::size_t>(end - frameStarts_[frame]), {}});
    }
    for (const std::shared_ptr<DecodedFrame>& decoded : kept_) {
        if (decoded->isDecoded) fillKeptStarts(*decoded);
    }
}

// Called with the lock held.
void FrameSource::fillKeptStarts(const DecodedFrame& decoded) {
    if (decoded.failed || decoded.thrown) return;
    for (KeptStart& start : keptStarts_) {
        if (start.frame != decoded.frame || start.bytes) continue;
        start.bytes = std::make_shared<const std::vector<char>>(
            decoded.bytes.get(), decoded.bytes.get() + std::min(start.size, decoded.size));
    }
}

bool FrameSource::readKeptStart(std::uint64_t offset, char* buffer, std::size_t capacity,
                                std::size_t& count) {
    std::shared_ptr<const std::vector<char>> bytes;
    std::size_t within = 0;
    {
        const std::lock_guard lock(mutex_);
        for (const KeptStart& start : keptStarts_) {
            if (!start.bytes || offset < frameStarts_[start.frame]) continue;
            within = static_cast<std::size_t>(offset - frameStarts_[start.frame]);
            if (within >= start.bytes->size()) continue;
            bytes = start.bytes;
            break;
        }
    }
    if (!bytes) return false;
    count = std::min(capacity, bytes->size() - within);
    std::memcpy(buffer, bytes->data() + within, count);
    return true;
}

std::vector<std::uint64_t> FrameSource::independentStarts() const {
    learnSizesOnce();
    return {frameStarts_.begin(), frameStarts_.end() - 1};
}

std::size_t FrameSource::frameHolding(std::uint64_t offset) const {
    const auto after = std::upper_bound(frameStarts_.begin(), frameStarts_.end() - 1, offset);
    return static_cast<std::size_t>(after - frameStarts_.begin()) - 1;
}

std::shared_ptr<const FrameSource::DecodedFrame> FrameSource::decodedFrame(std::size_t frame) {
    std::unique_lock lock(mutex_);
    const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                   [&](const auto& decoded) { return decoded->frame == frame; });
    if (kept != kept_.end()) {
        kept_.splice(kept_.begin(), kept_, kept);
        std::shared_ptr<DecodedFrame> decoded = kept_.front();
        decoded_.wait(lock, [&] { return decoded->isDecoded; });
        return decoded;
    }
    auto decoded = std::make_shared<DecodedFrame>();
    decoded->frame = frame;
    kept_.push_front(decoded);
    forgetOldFrames();
    lock.unlock();
    try {
        decode(*decoded);
    } catch (...) {
        decoded->thrown = std::current_exception();
    }
    lock.lock();
    decoded->isDecoded = true;
    fillKeptStarts(*decoded);
    decoded_.notify_all();
    return decoded;
}

// Frames still being read stay; the memory of a frame let go goes once its last reader is done.
// The frames read to their end go first, the least recently used first: the frame a reader has
// just finished was used last, and were the least recently used frame let go instead, it could
// be the one another reader, held up by the system, is halfway through, which would then be
// decoded again for its rest.
void FrameSource::forgetOldFrames() {
    for (const bool onlyFinished : {true, false}) {
        for (auto it = kept_.end(); kept_.size() > framesKept_ && it != kept_.begin();) {
            --it;
            if (!(*it)->isDecoded || it->use_count() > 1) continue;
            if (onlyFinished && !(*it)->readToItsEnd.load()) continue;
            if ((*it)->bytes) spareBytes_.push_back({std::move((*it)->bytes), (*it)->capacity});
            it = kept_.erase(it);
        }
    }
}

void FrameSource::decode(DecodedFrame& decoded) {
    const auto size =
        static_cast<std::size_t>(frameStarts_[decoded.frame + 1] - frameStarts_[decoded.frame]);
    {
        const std::lock_guard lock(mutex_);
        decoded.bytes = bytesFor(size, decoded.capacity);
    }
    if (!decoded.bytes) {
        decoded.bytes = std::make_unique_for_overwrite<char[]>(size);
        decoded.capacity = size;
    }
    std::size_t got = 0;
    if (cursors_) {
        decoded.failed = !readWholeWithCursors(decoded.frame, decoded.bytes.get(), size);
    } else {
        decoded.failed =
            !codec_->decodeFrame(*compressed_, decoded.frame, decoded.bytes.get(), size, got) ||
            got != size;
    }
    decoded.size = decoded.failed ? 0 : size;
    if (decoded.failed) provedWrong_ = true;
}

// Through the cursors, so that what a positional read has decoded of the frame (the opener's
// look at the text's first bytes) is not decoded again.
bool FrameSource::readWholeWithCursors(std::size_t frame, char* out, std::size_t size) {
    for (std::size_t filled = 0; filled < size;) {
        std::size_t count = 0;
        if (readWithCursor(frame, frameStarts_[frame] + filled, out + filled, size - filled,
                           count) != ReadResult::Data) {
            return false;
        }
        filled += count;
    }
    return true;
}

std::unique_ptr<char[]> FrameSource::bytesFor(std::size_t size, std::size_t& capacity) {
    const auto fits = std::find_if(spareBytes_.begin(), spareBytes_.end(),
                                   [&](const SpareBytes& spare) { return spare.capacity >= size; });
    if (fits == spareBytes_.end()) {
        if (std::unique_ptr<char[]> reused = bytesOfAFrameReadThrough(size, capacity))
            return reused;
        // None is large enough: one is let go, so that they stay as many as the frames kept.
        if (!spareBytes_.empty()) spareBytes_.pop_back();
        return nullptr;
    }
    std::unique_ptr<char[]> bytes = std::move(fits->bytes);
    capacity = fits->capacity;
    spareBytes_.erase(fits);
    return bytes;
}

// A reader that goes front to back through a file of fewer frames than are kept would
// otherwise decode each into memory of its own, fresh pages for all its text: the memory of
// the least recently used frame that front-to-back reads have passed, read to its end and held
// by no reader, is taken instead, where it is large enough. A positional read of that frame
// decodes it again.
std::unique_ptr<char[]> FrameSource::bytesOfAFrameReadThrough(std::size_t size,
                                                              std::size_t& capacity) {
    for (auto it = kept_.end(); it != kept_.begin();) {
        --it;
        DecodedFrame& frame = **it;
        if (frame.frame >= framesPassed_.load() || !frame.isDecoded || it->use_count() > 1 ||
            !frame.readToItsEnd.load() || !frame.bytes || frame.capacity < size)
            continue;
        capacity = frame.capacity;
        std::unique_ptr<char[]> bytes = std::move(frame.bytes);
        kept_.erase(it);
        return bytes;
    }
    return nullptr;
}

}  // namespace quorvane
