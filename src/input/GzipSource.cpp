// Decodes gzip members with zlib.
#include "input/GzipSource.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "input/InflateStep.h"

namespace quorvane {

namespace {

class GzipDecoder final : public StreamDecoder {
  public:
    GzipDecoder() {
        // 16 + the largest window: a gzip header and trailer around deflate data.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~GzipDecoder() override { inflateEnd(&stream_); }

    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    void restart() override {
        inflateReset(&stream_);
        memberEnded_ = false;
        padded_ = false;
        forgetDecoded();
    }

    bool decode(const char*& in, const char* inEnd, char*& out, char* outEnd) override {
        for (;;) {
            if (memberEnded_) {
                // Zero bytes after the last member are padding, as gzip takes them; anything
                // else after padding is as corrupt as any other trailing garbage.
                if (padded_ || (in != inEnd && *in == '\0')) return skipPadding(in, inEnd);
                // Another member follows only if there are bytes to begin it.
                if (in == inEnd) return true;
                inflateReset(&stream_);
                memberEnded_ = false;
            }
            if (out == outEnd) return true;
            const auto [status, taken, given] = inflateStep(stream_, in, inEnd, out, outEnd);
            in += taken;
            out += given;
            gave(given);
            // The member's trailer (its CRC and size) has been checked.
            if (status == Z_STREAM_END) {
                memberEnded_ = true;
                endedWhole();
                continue;
            }
            // Z_BUF_ERROR only says that nothing could be done with what was given.
            if (status == Z_BUF_ERROR) return true;
            if (status != Z_OK) return false;
            // With room left, inflate has given all that the input it took holds.
            if (in == inEnd || (taken == 0 && given == 0)) return true;
        }
    }

    bool atStreamBoundary() const override { return memberEnded_; }

  private:
    bool skipPadding(const char*& in, const char* inEnd) {
        padded_ = true;
        while (in != inEnd && *in == '\0')
            ++in;
        return in == inEnd;
    }

    z_stream stream_{};
    bool memberEnded_ = false;
    // Zero bytes have followed the last member: only more of them may come.
    bool padded_ = false;
};

}  // namespace

GzipSource::GzipSource(std::unique_ptr<ByteSource> compressed)
    : DecompressingSource(std::move(compressed), std::make_unique<GzipDecoder>(),
                          std::make_unique<GzipDecoder>()) {}

}  // namespace quorvane
