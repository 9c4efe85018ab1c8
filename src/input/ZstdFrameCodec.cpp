// ZstdFrameCodec: the frames of a Zstandard file of several, decoded each on its own.
#include "input/ZstdFrameCodec.h"

#include "input/OffsetSource.h"
#include "input/ZstdFrameReader.h"
#include "input/ZstdSource.h"

namespace quorvane {

namespace {

// The compressed bytes of a frame, whole; false when they cannot all be read.
bool readFrame(ByteSource& compressed, const ZstdFrame& frame, std::vector<char>& bytes) {
    bytes.resize(static_cast<std::size_t>(frame.size));
    return readExactlyAt(compressed, frame.offset, bytes.data(), bytes.size());
}

}  // namespace

std::unique_ptr<ZstdContext> ZstdFrameCodec::takeContext() {
    {
        const std::lock_guard lock(mutex_);
        if (!idleContexts_.empty()) {
            std::unique_ptr<ZstdContext> context = std::move(idleContexts_.back());
            idleContexts_.pop_back();
            return context;
        }
    }
    // Made after the lock is released, so that setting up a context does not hold up other
    // threads. The pool thus grows to no more contexts than were in use at one time.
    return std::make_unique<ZstdContext>();
}

void ZstdFrameCodec::giveBack(std::unique_ptr<ZstdContext> context) {
    const std::lock_guard lock(mutex_);
    idleContexts_.push_back(std::move(context));
}

bool ZstdFrameCodec::decodeFrame(ByteSource& compressed, std::size_t frame, char* out,
                                 std::size_t capacity, std::size_t& decoded) {
    std::unique_ptr<ZstdContext> context = takeContext();
    // A context from the pool may have failed on its last frame; decodeFrameAt restarts it first.
    // If this throws, the context is destroyed instead of going back to the pool.
    const bool ok = context->decodeFrameAt(compressed, frames_[frame].offset, frames_[frame].size,
                                           out, capacity, decoded);
    giveBack(std::move(context));
    return ok;
}

std::optional<std::uint64_t> ZstdFrameCodec::countDecodedBytes(ByteSource& compressed,
                                                               std::size_t frame,
                                                               std::vector<char>& scratch) {
    std::vector<char> input;
    if (!readFrame(compressed, frames_[frame], input)) return std::nullopt;
    const std::optional<std::uint64_t> bound = decodedSizeBound(input.data(), input.size());
    // Checked before the buffer grows, so a frame that may decode to too much costs no memory for
    // its text.
    if (!bound || *bound > kDecodedFrameMost) return std::nullopt;
    // The buffer never shrinks here, so a caller that passes the same one for many frames pays
    // only when a larger bound comes up.
    if (scratch.size() < *bound) scratch.resize(static_cast<std::size_t>(*bound));
    std::unique_ptr<ZstdContext> context = takeContext();
    std::size_t decoded = 0;
    const bool ok =
        context->decodeFrame(input.data(), input.size(), scratch.data(), scratch.size(), decoded);
    giveBack(std::move(context));
    if (!ok) return std::nullopt;
    if (frames_[frame].contentSize && *frames_[frame].contentSize != decoded) return std::nullopt;
    return decoded;
}

std::unique_ptr<FrameReader> ZstdFrameCodec::frameReader() const {
    return std::make_unique<ZstdFrameReader>(frames_);
}

// Read in chunks, as the program reads a file of one frame: where a damaged frame stops the
// decoder depends on the pieces it decodes into, and these are the same.
std::unique_ptr<ByteSource> ZstdFrameCodec::streamReader(ByteSource& compressed) const {
    return std::make_unique<ZstdSource>(std::make_unique<OffsetSource>(compressed, 0));
}

std::optional<FrameSizes> frameSizes(ZstdFrameCodec& codec, ByteSource& compressed,
                                     unsigned threads, bool guessing) {
    const std::vector<ZstdFrame>& frames = codec.frames();
    FrameSizes found;
    found.sizes.resize(frames.size());
    std::vector<std::size_t> unknown;
    // A frame taken to be empty is never read at an offset, so nothing would find out that it
    // is not: those are decoded.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // A missing size and a stated size of 0 are treated alike: both go to `unknown`.
        if (guessing && frames[i].contentSize.value_or(0) > 0) {
            if (*frames[i].contentSize > kDecodedFrameMost) return std::nullopt;
            found.sizes[i] = *frames[i].contentSize;
            found.guessed = true;
        } else {
            unknown.push_back(i);
        }
    }
    std::vector<std::size_t> guessedFrames;
    // With unknown frames 1, 2, 3 and 4, frames 2 and 3 are to be guessed and 1 and 4 decoded. The
    // middle ones must be copied out before `unknown` is overwritten. With two or fewer there is
    // nothing to save.
    if (guessing && unknown.size() > 2) {
        guessedFrames.assign(unknown.begin() + 1, unknown.end() - 1);
        unknown = {unknown.front(), unknown.back()};
        found.guessed = true;
    }
    std::vector<std::uint64_t> learnt;
    if (!learnFrameSizes(codec, compressed, unknown, threads, learnt, &found.textStart))
        return std::nullopt;
    // `learnt` is indexed by frame number, and only the frames asked for are copied, which keeps
    // the sizes already taken from headers.
    for (const std::size_t frame : unknown)
        found.sizes[frame] = learnt[frame];
    // A first frame of size 0 would make every guess 0, and frames taken to be empty must be
    // decoded. The second call does not guess, so it leaves `guessedFrames` empty and cannot
    // recurse again.
    if (!guessedFrames.empty() && found.sizes[unknown.front()] == 0) {
        return frameSizes(codec, compressed, threads, false);
    }
    // If frames 1 and 4 decoded to 1,000 and 300 bytes, frames 2 and 3 get 1,000 each and frame 4
    // keeps its 300.
    for (const std::size_t frame : guessedFrames)
        found.sizes[frame] = found.sizes[unknown.front()];
    return found;
}

}  // namespace quorvane
