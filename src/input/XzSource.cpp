// Decoding xz streams with liblzma.
#include "input/XzSource.h"

#include <lzma.h>

#include <cstdint>
#include <new>

namespace quorvane {

namespace {

// Stream padding comes in groups of this many zero bytes.
constexpr std::uint64_t kPaddingUnit = 4;

class XzDecoder final : public StreamDecoder {
  public:
    XzDecoder() { start(); }
    ~XzDecoder() override { lzma_end(&stream_); }

    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    void restart() override {
        start();
        padding_ = 0;
    }

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) override {
        for (;;) {
            if (streamEnded_) {
                skipPadding(in, inEnd);
                if (in == inEnd) return true;
                // A stream begins only after whole groups of padding.
                if (padding_ % kPaddingUnit != 0) return false;
                start();
            }
            if (out == outEnd) return true;
            stream_.next_in = reinterpret_cast<const std::uint8_t*>(in);
            stream_.avail_in = static_cast<std::size_t>(inEnd - in);
            stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
            stream_.avail_out = static_cast<std::size_t>(outEnd - out);
            const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
            const std::size_t taken = static_cast<std::size_t>(inEnd - in) - stream_.avail_in;
            const std::size_t given = static_cast<std::size_t>(outEnd - out) - stream_.avail_out;
            in += taken;
            out += given;
            if (status == LZMA_STREAM_END) {
                streamEnded_ = true;
                padding_ = 0;
                continue;
            }
            // LZMA_BUF_ERROR only says that nothing could be done with what was given.
            if (status == LZMA_BUF_ERROR) return true;
            if (status != LZMA_OK) return false;
            if (in == inEnd || (taken == 0 && given == 0)) return true;
        }
    }

    bool atStreamBoundary() const override { return streamEnded_ && padding_ % kPaddingUnit == 0; }

  private:
    void start() {
        // Reinitialising a stream keeps its allocations.
        if (lzma_stream_decoder(&stream_, UINT64_MAX, 0) != LZMA_OK) throw std::bad_alloc();
        streamEnded_ = false;
    }

    void skipPadding(const char*& in, const char* inEnd) {
        while (in != inEnd && *in == '\0') {
            ++in;
            ++padding_;
        }
    }

    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool streamEnded_ = false;
    std::uint64_t padding_ = 0;
};

}  // namespace

XzSource::XzSource(std::unique_ptr<ByteSource> compressed)
    : DecompressingSource(std::move(compressed), std::make_unique<XzDecoder>(),
                          std::make_unique<XzDecoder>()) {}

}  // namespace quorvane
