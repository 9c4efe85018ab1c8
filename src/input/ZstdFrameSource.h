// The text of a Zstandard file of several frames, read at any offset by several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "input/ByteSource.h"
#include "input/ZstdFrames.h"

namespace quorvane {

// Frames are independent, so the text at any offset is decoded from the start of the frame
// that holds it. Each positional read takes one of a few decoders (one per thread that reads
// at once), preferring the one that stands before the offset in the same frame, so that a
// thread reading its part front to back decodes it once; front-to-back reads are positional
// reads from where the last one ended. The decoded size of every frame is known up front.
class ZstdFrameSource final : public ByteSource {
  public:
    // `decodedSizes` holds the size of each of `frames` once decoded.
    ZstdFrameSource(std::unique_ptr<ByteSource> compressed, std::vector<ZstdFrame> frames,
                    const std::vector<std::uint64_t>& decodedSizes);
    ~ZstdFrameSource() override;

    ZstdFrameSource(const ZstdFrameSource&) = delete;
    ZstdFrameSource& operator=(const ZstdFrameSource&) = delete;

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    // The compressed file's: the file whose change or reuse as an output matters.
    std::optional<FileIdentity> identity() const override { return compressed_->identity(); }
    std::string failureMessage() const override { return compressed_->failureMessage(); }
    bool readsAgainCheaply() const override { return false; }
    bool readsAtInParallel() const override { return true; }
    std::optional<std::uint64_t> parallelReadSize() const override { return frameStarts_.back(); }
    std::vector<std::uint64_t> independentStarts() const override;

  private:
    class Decoder;

    std::size_t frameHolding(std::uint64_t offset) const;
    std::unique_ptr<Decoder> takeDecoderFor(std::uint64_t offset);
    void giveBack(std::unique_ptr<Decoder> decoder);

    std::unique_ptr<ByteSource> compressed_;
    std::vector<ZstdFrame> frames_;
    // The decoded offset at which each frame starts, and the total size last.
    std::vector<std::uint64_t> frameStarts_;
    std::mutex decodersMutex_;
    std::vector<std::unique_ptr<Decoder>> idleDecoders_;
    std::uint64_t position_ = 0;
};

// The decoded size of each frame, from its header where it gives one, otherwise by decoding
// it (on up to `threads` threads). Nothing when a frame fails to decode, or decodes to other
// than its header says.
std::optional<std::vector<std::uint64_t>> decodedFrameSizes(ByteSource& compressed,
                                                            const std::vector<ZstdFrame>& frames,
                                                            unsigned threads);

}  // namespace quorvane
