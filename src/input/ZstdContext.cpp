// One Zstandard decoding context, set up the same way for every reader of a Zstandard input.
#include "input/ZstdContext.h"

// For ZSTD_createDCtx_advanced, which libzstd exports.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "input/ZstdFrames.h"

namespace quorvane {

namespace {

void* zeroedAllocation(void*, std::size_t size) {
    return std::calloc(1, size);
}

void release(void*, void* address) {
    std::free(address);
}

constexpr ZSTD_customMem kZeroedMemory{zeroedAllocation, release, nullptr};

}  // namespace

ZstdContext::ZstdContext() : context_(ZSTD_createDCtx_advanced(kZeroedMemory)) {
    if (context_ == nullptr) throw std::bad_alloc();
    // A session reset keeps parameters, so the limit set here once still holds after each restart.
    ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kZstdWindowLogMax);
}

ZstdContext::~ZstdContext() {
    ZSTD_freeDCtx(context_);
}

void ZstdContext::restart() {
    ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
}

bool ZstdContext::decodeFrame(const char* frame, std::size_t size, char* out, std::size_t capacity,
                              std::size_t& decoded) {
    const std::size_t result = ZSTD_decompressDCtx(context_, out, capacity, frame, size);
    if (ZSTD_isError(result)) {
        if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) throw std::bad_alloc();
        return false;
    }
    decoded = result;
    return true;
}

bool ZstdContext::decodeFrameAt(ByteSource& compressed, std::uint64_t offset, std::uint64_t size,
                                char* out, std::size_t capacity, std::size_t& decoded) {
    if (!piece_) piece_ = std::make_unique_for_overwrite<char[]>(kZstdFramePiece);
    // libzstd takes parameters only between frames, hence a restart before each change; the second
    // one also abandons a frame that failed halfway. In this mode the decoder copies matches out
    // of `out` itself, so that buffer must stay in place with its earlier output untouched until
    // the frame ends.
    restart();
    ZSTD_DCtx_setParameter(context_, ZSTD_d_stableOutBuffer, 1);
    ZSTD_outBuffer output{out, capacity, 0};
    const bool whole = decodePieces(compressed, offset, size, output);
    restart();
    ZSTD_DCtx_setParameter(context_, ZSTD_d_stableOutBuffer, 0);
    // Set on failure too, to the bytes written so far, whereas decodeFrame then leaves it alone.
    decoded = output.pos;
    return whole;
}

// A decoder that moves neither its input nor its output has filled `output` before the
// frame's end.
bool ZstdContext::decodePieces(ByteSource& compressed, std::uint64_t offset, std::uint64_t size,
                               ZSTD_outBuffer& output) {
    ZSTD_inBuffer input{piece_.get(), 0, 0};
    std::uint64_t taken = 0;
    for (bool ended = false; !ended;) {
        if (input.pos == input.size) {
            // The bytes are used up but the frame has not ended; a `size` of 0 stops here at once.
            if (taken == size) return false;
            // A frame of 70,000 bytes is read as 32,768, 32,768 and 4,464.
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(kZstdFramePiece, size - taken));
            if (!readExactlyAt(compressed, offset + taken, piece_.get(), wanted)) return false;
            taken += wanted;
            input = {piece_.get(), wanted, 0};
        }
        const std::size_t inputBefore = input.pos;
        const std::size_t outputBefore = output.pos;
        if (!decode(input, output, ended)) return false;
        if (!ended && input.pos == inputBefore && output.pos == outputBefore) return false;
    }
    // Bytes left over after the frame's end, unread or still in the piece, mean that `size` does
    // not match the frame.
    return taken == size && input.pos == input.size;
}

std::optional<std::uint64_t> decodedSizeBound(const char* frame, std::size_t size) {
    const unsigned long long bound = ZSTD_decompressBound(frame, size);
    if (bound == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
    return bound;
}

bool ZstdContext::decode(ZSTD_inBuffer& input, ZSTD_outBuffer& output, bool& frameEnded) {
    const std::size_t hint = ZSTD_decompressStream(context_, &output, &input);
    if (ZSTD_isError(hint)) {
        if (ZSTD_getErrorCode(hint) == ZSTD_error_memory_allocation) throw std::bad_alloc();
        return false;
    }
    // Zero means that the frame is decoded and flushed completely; another value only suggests how
    // much input to give next.
    frameEnded = hint == 0;
    return true;
}

}  // namespace quorvane
