// ZstdFrameCodec: the frames of a Zstandard file of several, decoded each on its own.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "input/formats/zstd/ZstdContext.h"
#include "input/formats/zstd/ZstdFrames.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// Decodes the frames found by findZstdFrames, keeping the decoding contexts let go for the
// next frames: a context's window memory is costly to set up again.
class ZstdFrameCodec final : public FrameCodec {
  public:
    explicit ZstdFrameCodec(std::vector<ZstdFrame> frames) : frames_(std::move(frames)) {}

    const std::vector<ZstdFrame>& frames() const { return frames_; }

    std::size_t frameCount() const override { return frames_.size(); }
    bool decodeFrame(ByteSource& compressed, std::size_t frame, char* out, std::size_t capacity,
                     std::size_t& decoded) override;
    // Nothing also when the frame decodes to other than its header says.
    std::optional<std::uint64_t> countDecodedBytes(ByteSource& compressed, std::size_t frame,
                                                   std::vector<char>& scratch) override;
    std::unique_ptr<FrameReader> frameReader() const override;
    std::unique_ptr<ByteSource> streamReader(ByteSource& compressed) const override;

  private:
    std::unique_ptr<ZstdContext> takeContext();
    void giveBack(std::unique_ptr<ZstdContext> context);

    std::vector<ZstdFrame> frames_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<ZstdContext>> idleContexts_;
};

// The decoded size of each frame, learnt by decoding every frame (on up to `threads` threads),
// or, when `guessing`, taken from the header of a frame that gives it and otherwise guessed
// to be that of the first such frame: pzstd cuts the text into frames of one size, the last
// shorter, so only the first and last frame without a size are decoded. Frames taken to be
// empty are always decoded. Nothing when a frame decoded fails, decodes to other than its
// header says, or may be over kDecodedFrameMost.
std::optional<FrameSizes> frameSizes(ZstdFrameCodec& codec, ByteSource& compressed,
                                     unsigned threads, bool guessing);

}  // namespace quorvane
