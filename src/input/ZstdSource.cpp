// Decodes Zstandard frames with libzstd.
#include "input/ZstdSource.h"

#include "input/ZstdContext.h"

namespace quorvane {

namespace {

class ZstdDecoder final : public StreamDecoder {
  public:
    void restart() override {
        context_.restart();
        frameEnded_ = false;
        forgetDecoded();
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
            bool frameEnded = false;
            const bool sound = context_.decode(input, output, frameEnded);
            gave(output.pos - outBefore);
            if (!sound) return false;
            // A call that does nothing (no input, nothing held back) says nothing about
            // where the stream stands.
            if (input.pos == inBefore && output.pos == outBefore) break;
            frameEnded_ = frameEnded;
            // The frame's checksum, where it has one, has been checked.
            if (frameEnded_) endedWhole();
            if (input.pos == input.size && !frameEnded_ && output.pos < output.size) break;
            if (input.pos == input.size && frameEnded_) break;
        }
        return true;
    }

    ZstdContext context_;
    bool frameEnded_ = false;
};

}  // namespace

ZstdSource::ZstdSource(std::unique_ptr<ByteSource> compressed)
    : DecompressingSource(std::move(compressed), std::make_unique<ZstdDecoder>(),
                          std::make_unique<ZstdDecoder>()) {}

}  // namespace quorvane
