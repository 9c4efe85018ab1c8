// Decoding bzip2 streams with libbz2.
#include "input/Bzip2Source.h"

#include <bzlib.h>

#include <algorithm>
#include <limits>
#include <new>

namespace quorvane {

namespace {

// libbz2 counts in unsigned int.
constexpr std::size_t kMaxStep = std::numeric_limits<unsigned int>::max();

class Bzip2Decoder final : public StreamDecoder {
  public:
    Bzip2Decoder() { start(); }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    void restart() override {
        startNextStream();
        forgetDecoded();
    }

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) override {
        for (;;) {
            if (streamEnded_) {
                // Another stream follows only if there are bytes to begin it.
                if (in == inEnd) return true;
                startNextStream();
            }
            if (out == outEnd) return true;
            const auto inSize =
                static_cast<unsigned int>(std::min<std::size_t>(inEnd - in, kMaxStep));
            const auto outSize =
                static_cast<unsigned int>(std::min<std::size_t>(outEnd - out, kMaxStep));
            stream_.next_in = const_cast<char*>(in);
            stream_.avail_in = inSize;
            stream_.next_out = out;
            stream_.avail_out = outSize;
            const int status = BZ2_bzDecompress(&stream_);
            const std::size_t taken = inSize - stream_.avail_in;
            const std::size_t given = outSize - stream_.avail_out;
            in += taken;
            out += given;
            gave(given);
            // Every block's CRC, and the stream's, have been checked.
            if (status == BZ_STREAM_END) {
                streamEnded_ = true;
                endedWhole();
                continue;
            }
            if (status != BZ_OK) return false;
            if (in == inEnd || (taken == 0 && given == 0)) return true;
        }
    }

    bool atStreamBoundary() const override { return streamEnded_; }

  private:
    void startNextStream() {
        BZ2_bzDecompressEnd(&stream_);
        start();
    }

    void start() {
        // Zeroed allocator fields make libbz2 use malloc and free, and a null state lets the
        // destructor's end call do nothing if the start in `restart` throws.
        stream_ = bz_stream{};
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
        streamEnded_ = false;
    }

    bz_stream stream_{};
    bool streamEnded_ = false;
};

}  // namespace

Bzip2Source::Bzip2Source(std::unique_ptr<ByteSource> compressed)
    : DecompressingSource(std::move(compressed), std::make_unique<Bzip2Decoder>(),
                          std::make_unique<Bzip2Decoder>()) {}

}  // namespace quorvane
