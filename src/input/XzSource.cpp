// Decoding xz streams, lzip members and .lzma streams with liblzma.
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
    explicit XzDecoder(LzmaContainer container) : container_(container) { start(); }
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
                if (!continueAfterStream(in, inEnd)) return false;
                if (in == inEnd) return true;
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

    bool endsHere() override {
        if (container_ == LzmaContainer::Lzip && !streamEnded_) {
            // Member after member, the decoder only learns that no member follows the last
            // when told that the data has ended.
            stream_.next_in = nullptr;
            stream_.avail_in = 0;
            stream_.next_out = nullptr;
            stream_.avail_out = 0;
            streamEnded_ = lzma_code(&stream_, LZMA_FINISH) == LZMA_STREAM_END;
        }
        return streamEnded_ && padding_ % kPaddingUnit == 0;
    }

  private:
    void start() {
        // Reinitialising a stream keeps its allocations.
        if (initialise() != LZMA_OK) throw std::bad_alloc();
        streamEnded_ = false;
    }

    lzma_ret initialise() {
        switch (container_) {
            case LzmaContainer::Lzip:
                // Decodes member after member itself, and stops where other data follows.
                return lzma_lzip_decoder(&stream_, UINT64_MAX, LZMA_CONCATENATED);
            case LzmaContainer::LzmaAlone:
                return lzma_alone_decoder(&stream_, UINT64_MAX);
            default:
                return lzma_stream_decoder(&stream_, UINT64_MAX, 0);
        }
    }

    // What follows the end of a stream: false when it makes the data corrupt. Leaves `in` at
    // the start of a next xz stream to decode, or at `inEnd` when nothing is left to decode.
    bool continueAfterStream(const char*& in, const char* inEnd) {
        switch (container_) {
            case LzmaContainer::Lzip:
                in = inEnd;
                return true;
            case LzmaContainer::LzmaAlone:
                return in == inEnd;
            default:
                skipPadding(in, inEnd);
                if (in == inEnd) return true;
                // A stream begins only after whole groups of padding.
                if (padding_ % kPaddingUnit != 0) return false;
                start();
                return true;
        }
    }

    void skipPadding(const char*& in, const char* inEnd) {
        while (in != inEnd && *in == '\0') {
            ++in;
            ++padding_;
        }
    }

    LzmaContainer container_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool streamEnded_ = false;
    std::uint64_t padding_ = 0;
};

}  // namespace

XzSource::XzSource(std::unique_ptr<ByteSource> compressed, LzmaContainer container)
    : DecompressingSource(std::move(compressed), std::make_unique<XzDecoder>(container),
                          std::make_unique<XzDecoder>(container)) {}

}  // namespace quorvane
