// Decodes Zstandard frames with libzstd.
#include "input/ZstdSource.h"

// For ZSTD_createDCtx_advanced, which libzstd exports.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <cstdlib>
#include <new>

namespace quorvane {

namespace {

// A damaged frame without a checksum can decode into copies of window bytes that no frame has
// written yet. Zeroed buffers make those bytes the same for every decoder of the same input,
// so the reading of the load and the reading of the copy always agree.
void* zeroedAllocation(void*, std::size_t size) {
    return std::calloc(1, size);
}

void release(void*, void* address) {
    std::free(address);
}

constexpr ZSTD_customMem kZeroedMemory{zeroedAllocation, release, nullptr};

class ZstdDecoder final : public StreamDecoder {
  public:
    ZstdDecoder() : context_(ZSTD_createDCtx_advanced(kZeroedMemory)) {
        if (context_ == nullptr) throw std::bad_alloc();
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    void restart() override {
        ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
        frameEnded_ = false;
    }

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) override {
        ZSTD_inBuffer input{in, static_cast<std::size_t>(inEnd - in), 0};
        ZSTD_outBuffer output{out, static_cast<std::size_t>(outEnd - out), 0};
        const bool sound = decodeInto(input, output);
        in += input.pos;
        out += output.pos;
        return sound;
    }

    bool atStreamBoundary() const override { return frameEnded_; }

  private:
    // One call goes on into the next frame by itself; it returns at a frame's end, when the
    // output is full, or when the input is used up.
    bool decodeInto(ZSTD_inBuffer& input, ZSTD_outBuffer& output) {
        while (output.pos < output.size) {
            const std::size_t inBefore = input.pos;
            const std::size_t outBefore = output.pos;
            const std::size_t hint = ZSTD_decompressStream(context_, &output, &input);
            if (ZSTD_isError(hint)) return false;
            // A call that does nothing (no input, nothing held back) says nothing about
            // where the stream stands.
            if (input.pos == inBefore && output.pos == outBefore) break;
            frameEnded_ = hint == 0;
            if (input.pos == input.size && !frameEnded_ && output.pos < output.size) break;
            if (input.pos == input.size && frameEnded_) break;
        }
        return true;
    }

    ZSTD_DCtx* context_;
    bool frameEnded_ = false;
};

}  // namespace

ZstdSource::ZstdSource(std::unique_ptr<ByteSource> compressed)
    : DecompressingSource(std::move(compressed), std::make_unique<ZstdDecoder>(),
                          std::make_unique<ZstdDecoder>()) {}

}  // namespace quorvane
