// ZstdFrameReader: one Zstandard frame of a file of several, decoded front to back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "input/formats/zstd/ZstdContext.h"
#include "input/formats/zstd/ZstdFrames.h"
#include "input/frames/FrameReader.h"

namespace quorvane {

// Reads the frame's compressed bytes kZstdFramePiece at a time and keeps only its decoder's
// window (a pzstd frame's is 2 MiB, its text 8 MiB or more).
class ZstdFrameReader final : public FrameReader {
  public:
    // `frames` outlives the reader.
    explicit ZstdFrameReader(const std::vector<ZstdFrame>& frames) : frames_(frames) {}

    void start(ByteSource& compressed, std::size_t frame) override;
    ReadResult next(char* out, std::size_t capacity, std::size_t& count) override;

  private:
    bool takeNextPiece();

    const std::vector<ZstdFrame>& frames_;
    ZstdContext context_;
    std::unique_ptr<char[]> piece_;
    ByteSource* compressed_ = nullptr;
    const ZstdFrame* frame_ = nullptr;
    ZSTD_inBuffer input_{nullptr, 0, 0};
    std::uint64_t taken_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace quorvane
