/*
 * Serves the text of a Zstandard file of several frames at any offset by decoding whole frames and
 * keeping the recent ones. frameStarts_ maps a text offset to its frame; readAt has decodedFrame
 * decode that frame, or wait for the thread already doing so, and copies out the wanted part. The
 * sizes may be guesses: a frame that fails at its size sets provedWrong_, after which read goes
 * over to a sequential decoder, or settleSize counts the sizes anew. mutex_ guards the kept
 * frames, spare buffers and idle contexts, while decoding runs outside it.
 */
#include "input/ZstdFrameSource.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

#include "input/ChunkBuffer.h"
#include "input/OffsetSource.h"
#include "input/ZstdSource.h"
#include "os/Threads.h"

namespace quorvane {

namespace {

// The compressed bytes of a frame, whole; false when they cannot all be read.
bool readFrame(ByteSource& compressed, const ZstdFrame& frame, std::vector<char>& bytes) {
    bytes.resize(static_cast<std::size_t>(frame.size));
    for (std::size_t filled = 0; filled < bytes.size();) {
        std::size_t count = 0;
        // A read may give fewer bytes than asked for, so the loop goes on from `filled`; an end
        // before the frame's last byte is a failure.
        if (compressed.readAt(frame.offset + filled, bytes.data() + filled, bytes.size() - filled,
                              count) != ReadResult::Data) {
            return false;
        }
        filled += count;
    }
    return true;
}

}  // namespace

// One frame's text, or the failure to decode it. Filled by the thread that asked first; the
// others wait until `isDecoded`.
struct ZstdFrameSource::DecodedFrame {
    std::size_t frame = 0;
    std::unique_ptr<char[]> bytes;
    // What `bytes` has room for, which is more than the frame needs when a larger spare buffer is
    // reused.
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool isDecoded = false;
    bool failed = false;
    std::exception_ptr thrown;
};

ZstdFrameSource::ZstdFrameSource(std::unique_ptr<ByteSource> compressed,
                                 std::vector<ZstdFrame> frames, const FrameSizes& sizes,
                                 unsigned threads)
    : compressed_(std::move(compressed)),
      frames_(std::move(frames)),
      framesKept_(threads + 2),
      threads_(threads),
      guessed_(sizes.guessed) {
    placeFrames(sizes.sizes);
}

ZstdFrameSource::~ZstdFrameSource() = default;

void ZstdFrameSource::placeFrames(const std::vector<std::uint64_t>& sizes) {
    // One entry more than there are frames: sizes 5, 0, 7 give 0, 5, 5, 12, where the last is the
    // total and neighbours differ by a frame's size.
    frameStarts_.assign(1, 0);
    for (const std::uint64_t size : sizes)
        frameStarts_.push_back(frameStarts_.back() + size);
}

std::optional<std::uint64_t> ZstdFrameSource::parallelReadSize() const {
    // The stream takes over only after a size was proved wrong, so frameStarts_ no longer tells
    // the total.
    if (streaming_) return std::nullopt;
    return frameStarts_.back();
}

// Counts every frame's text by decoding it, and falls back on the stream when one cannot be
// counted. The kept frames go first, as they belong to the old sizes. kept_ and frameStarts_ are
// changed without the lock, so no other read may be running.
void ZstdFrameSource::settleSize() {
    if (!provedWrong_.load() || streaming_) return;
    kept_.clear();
    if (const std::optional<FrameSizes> sizes =
            frameSizes(*compressed_, frames_, threads_, false)) {
        placeFrames(sizes->sizes);
        guessed_ = false;
        provedWrong_ = false;
        return;
    }
    startStream();
}

// Read in chunks, as the program reads a file of one frame (ahead of the reader, a chunk at a
// time): where a damaged frame stops the decoder depends on the pieces it decodes into, and
// these are the same.
void ZstdFrameSource::startStream() {
    streaming_ = std::make_unique<ZstdSource>(std::make_unique<OffsetSource>(*compressed_, 0));
    streamChunk_ = std::make_unique_for_overwrite<char[]>(kChunkSize);
}

// Copies from streamChunk_ and refills it once all of it is taken, so the decoder gets room for
// kChunkSize bytes whatever the caller's capacity. The first result other than Data stays in
// streamEnd_ and is repeated from then on.
ReadResult ZstdFrameSource::readStream(char* buffer, std::size_t capacity, std::size_t& count) {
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
    return ReadResult::Data;
}

// A frame that fails to decode at the size it was given hands the reading over to a decoder
// of the stream, taken to where the frames read so far end, so that what follows is what a
// reader of the stream gets.
ReadResult ZstdFrameSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    if (!streaming_) {
        const ReadResult result = readAtAndMoveOn(position_, buffer, capacity, count);
        if (result != ReadResult::Error || !provedWrong_.load()) return result;
        if (!readOnAsAStream()) return ReadResult::Error;
    }
    return readStream(buffer, capacity, count);
}

// Decodes and drops the first position_ bytes, the last piece cut short so as not to pass that
// point. False when the stream ends or fails before it.
bool ZstdFrameSource::readOnAsAStream() {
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

ReadResult ZstdFrameSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                   std::size_t& count) {
    if (streaming_) return streaming_->readAt(offset, buffer, capacity, count);
    count = 0;
    if (offset >= frameStarts_.back()) return ReadResult::End;
    if (capacity == 0) return ReadResult::Data;
    const std::size_t frame = frameHolding(offset);
    // Holding this pointer keeps the use count above 1, so forgetOldFrames does not take the
    // buffer away during the copy.
    const std::shared_ptr<const DecodedFrame> decoded = decodedFrame(frame);
    if (decoded->thrown) std::rethrow_exception(decoded->thrown);
    if (decoded->failed) return ReadResult::Error;
    const auto within = static_cast<std::size_t>(offset - frameStarts_[frame]);
    // A read stops at its frame's end, even with room left; the next frame's text takes another
    // call.
    count = std::min(capacity, decoded->size - within);
    std::memcpy(buffer, decoded->bytes.get() + within, count);
    return ReadResult::Data;
}

// The last entry is left out: it is the total size, not the start of a frame.
std::vector<std::uint64_t> ZstdFrameSource::independentStarts() const {
    return {frameStarts_.begin(), frameStarts_.end() - 1};
}

// Takes the last frame that starts at or before `offset`, which passes over empty ones: with
// starts 0, 5, 5 and total 12, offset 5 gives frame 2. The offset must be below the total.
std::size_t ZstdFrameSource::frameHolding(std::uint64_t offset) const {
    const auto after = std::upper_bound(frameStarts_.begin(), frameStarts_.end() - 1, offset);
    return static_cast<std::size_t>(after - frameStarts_.begin()) - 1;
}

std::shared_ptr<const ZstdFrameSource::DecodedFrame> ZstdFrameSource::decodedFrame(
    std::size_t frame) {
    std::unique_lock lock(mutex_);
    const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                   [&](const auto& decoded) { return decoded->frame == frame; });
    if (kept != kept_.end()) {
        // The list runs from the most to the least recently used frame, so a frame found moves to
        // the front.
        kept_.splice(kept_.begin(), kept_, kept);
        std::shared_ptr<DecodedFrame> decoded = kept_.front();
        // Waiting releases the lock and the list may change meanwhile, hence the pointer of its
        // own.
        decoded_.wait(lock, [&] { return decoded->isDecoded; });
        return decoded;
    }
    auto decoded = std::make_shared<DecodedFrame>();
    decoded->frame = frame;
    // Listed before it is decoded, so that another thread asking for this frame waits for it
    // instead of decoding it again.
    kept_.push_front(decoded);
    forgetOldFrames();
    lock.unlock();
    try {
        decode(*decoded);
    } catch (...) {
        // Kept rather than let through, because isDecoded must still be set or the waiting threads
        // would never go on; readAt rethrows it for each reader.
        decoded->thrown = std::current_exception();
    }
    lock.lock();
    decoded->isDecoded = true;
    decoded_.notify_all();
    return decoded;
}

// Frames still being read stay; the memory of a frame let go goes once its last reader is done.
void ZstdFrameSource::forgetOldFrames() {
    // Needs mutex_ held. Goes from the least recently used frame forward and skips those in use,
    // so the list can stay longer than framesKept_.
    for (auto it = kept_.end(); kept_.size() > framesKept_ && it != kept_.begin();) {
        --it;
        // A count of 1 means only the list holds the frame, and no reader can take it up while the
        // lock is held.
        if (!(*it)->isDecoded || it->use_count() > 1) continue;
        if ((*it)->bytes) spareBytes_.push_back({std::move((*it)->bytes), (*it)->capacity});
        it = kept_.erase(it);
    }
}

// Takes mutex_ itself, so the caller must not hold it. The context goes back for reuse at the end;
// after an exception it is destroyed instead.
void ZstdFrameSource::decode(DecodedFrame& decoded) {
    const auto size =
        static_cast<std::size_t>(frameStarts_[decoded.frame + 1] - frameStarts_[decoded.frame]);
    std::unique_ptr<ZstdContext> context;
    {
        const std::lock_guard lock(mutex_);
        if (!idleContexts_.empty()) {
            context = std::move(idleContexts_.back());
            idleContexts_.pop_back();
        }
        decoded.bytes = bytesFor(size, decoded.capacity);
    }
    if (!context) context = std::make_unique<ZstdContext>();
    if (!decoded.bytes) {
        decoded.bytes = std::make_unique_for_overwrite<char[]>(size);
        decoded.capacity = size;
    }
    std::vector<char> compressed;
    std::size_t got = 0;
    // The text must be exactly `size` bytes: 90 where 100 were expected would put every later
    // frame's start off by 10.
    decoded.failed = !readFrame(*compressed_, frames_[decoded.frame], compressed) ||
                     !context->decodeFrame(compressed.data(), compressed.size(),
                                           decoded.bytes.get(), size, got) ||
                     got != size;
    decoded.size = decoded.failed ? 0 : size;
    // Set before decodedFrame marks the frame as decoded, so a reader given this failure also sees
    // the flag.
    if (decoded.failed) provedWrong_ = true;
    const std::lock_guard lock(mutex_);
    idleContexts_.push_back(std::move(context));
}

// Needs mutex_ held. Null leaves `capacity` alone and tells decode to allocate, which it does
// after releasing the lock.
std::unique_ptr<char[]> ZstdFrameSource::bytesFor(std::size_t size, std::size_t& capacity) {
    const auto fits = std::find_if(spareBytes_.begin(), spareBytes_.end(),
                                   [&](const SpareBytes& spare) { return spare.capacity >= size; });
    if (fits == spareBytes_.end()) {
        // None is large enough: one is let go, so that they stay as many as the frames kept.
        if (!spareBytes_.empty()) spareBytes_.pop_back();
        return nullptr;
    }
    std::unique_ptr<char[]> bytes = std::move(fits->bytes);
    capacity = fits->capacity;
    spareBytes_.erase(fits);
    return bytes;
}

namespace {

// Decodes one frame to count its bytes; nothing when it is corrupt, larger than the reads of
// frames allow, or other than its header says.
std::optional<std::uint64_t> countDecodedBytes(ByteSource& compressed, const ZstdFrame& frame,
                                               ZstdContext& context, std::vector<char>& input,
                                               std::vector<char>& output) {
    if (!readFrame(compressed, frame, input)) return std::nullopt;
    const std::optional<std::uint64_t> bound = decodedSizeBound(input.data(), input.size());
    // Checked before `output` grows, so it is never asked to hold more than kDecodedFrameMost
    // bytes.
    if (!bound || *bound > kDecodedFrameMost) return std::nullopt;
    if (output.size() < *bound) output.resize(static_cast<std::size_t>(*bound));
    std::size_t decoded = 0;
    if (!context.decodeFrame(input.data(), input.size(), output.data(), output.size(), decoded)) {
        return std::nullopt;
    }
    if (frame.contentSize && *frame.contentSize != decoded) return std::nullopt;
    return decoded;
}

}  // namespace

// When guessing, takes header sizes above 0 as they are and decodes only the first and last of the
// other frames; those between get the first one's size. Otherwise every frame is decoded. Nothing
// when a decoded frame fails or a size taken from a header is above kDecodedFrameMost.
std::optional<FrameSizes> frameSizes(ByteSource& compressed, const std::vector<ZstdFrame>& frames,
                                     unsigned threads, bool guessing) {
    FrameSizes found;
    std::vector<std::uint64_t>& sizes = found.sizes;
    sizes.resize(frames.size());
    std::vector<std::size_t> unknown;
    // A frame taken to be empty is never read at an offset, so nothing would find out that it
    // is not: those are decoded.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (guessing && frames[i].contentSize.value_or(0) > 0) {
            if (*frames[i].contentSize > kDecodedFrameMost) return std::nullopt;
            sizes[i] = *frames[i].contentSize;
            found.guessed = true;
        } else {
            unknown.push_back(i);
        }
    }
    std::vector<std::size_t> guessedFrames;
    // With frames 0 to 4 unknown, 0 and 4 are decoded and 1 to 3 guessed; with two or fewer there
    // is none between.
    if (guessing && unknown.size() > 2) {
        guessedFrames.assign(unknown.begin() + 1, unknown.end() - 1);
        unknown = {unknown.front(), unknown.back()};
        found.guessed = true;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex thrownMutex;
    std::exception_ptr thrown;
    const auto work = [&] {
        try {
            ZstdContext context;
            std::vector<char> input;
            std::vector<char> output;
            // fetch_add gives each index to one worker, so the writes to `sizes` touch different
            // elements and need no lock. One failure stops the others before their next frame.
            for (std::size_t k; !failed && (k = next.fetch_add(1)) < unknown.size();) {
                const std::size_t frame = unknown[k];
                const std::optional<std::uint64_t> size =
                    countDecodedBytes(compressed, frames[frame], context, input, output);
                if (size)
                    sizes[frame] = *size;
                else
                    failed = true;
            }
        } catch (...) {
            // An exception leaving a thread would end the program, so it is held until the workers
            // are joined.
            failed = true;
            const std::lock_guard lock(thrownMutex);
            thrown = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    const auto wanted = std::min<std::size_t>(threads, unknown.size());
    for (std::size_t t = 0; t < wanted; ++t) {
        std::optional<std::thread> worker = startThread(work);
        // Fewer workers will do, since they share one counter; with none, the calling thread does
        // the work.
        if (!worker) break;
        workers.push_back(std::move(*worker));
    }
    if (workers.empty()) work();
    for (std::thread& worker : workers)
        worker.join();
    if (thrown) std::rethrow_exception(thrown);
    if (failed) return std::nullopt;
    // A guess of 0 would make the frames between count as empty, so all are decoded instead. That
    // call guesses nothing and so cannot come back here.
    if (!guessedFrames.empty() && sizes[unknown.front()] == 0) {
        return frameSizes(compressed, frames, threads, false);
    }
    for (const std::size_t frame : guessedFrames)
        sizes[frame] = sizes[unknown.front()];
    return found;
}

}  // namespace quorvane
