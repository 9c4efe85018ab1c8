// XzBlockCodec: the blocks of an xz file, decoded each on its own.
#pragma once

#include <lzma.h>

#include <array>
#include <memory>
#include <vector>

#include "input/formats/xz/XzBlocks.h"
#include "input/frames/FrameCodec.h"
#include "input/frames/FrameReader.h"

namespace quorvane {

// Every xz block starts its coder afresh, and its stream's index gives where it lies and how
// long its text is: each block is decoded alone by liblzma's block decoder, which checks the
// sizes in its header and the index's, and its check. A reader holds the coder's dictionary
// (8 MiB at xz's default level) and a piece of compressed bytes, never the block's text.
class XzBlockCodec final : public FrameCodec {
  public:
    explicit XzBlockCodec(std::vector<XzBlock> blocks) : blocks_(std::move(blocks)) {}

    const std::vector<XzBlock>& blocks() const { return blocks_; }

    std::size_t frameCount() const override { return blocks_.size(); }
    bool decodeFrame(ByteSource& compressed, std::size_t frame, char* out, std::size_t capacity,
                     std::size_t& decoded) override;
    std::optional<std::uint64_t> countDecodedBytes(ByteSource& compressed, std::size_t frame,
                                                   std::vector<char>& scratch) override;
    std::unique_ptr<FrameReader> frameReader() const override;
    std::unique_ptr<ByteSource> streamReader(ByteSource& compressed) const override;

  private:
    std::vector<XzBlock> blocks_;
};

// How many compressed bytes a block reader takes at a time.
inline constexpr std::size_t kXzBlockPiece = std::size_t{64} << 10;

// One block front to back: the text ends only where the block's bytes end, with its check.
class XzBlockReader final : public FrameReader {
  public:
    // `blocks` outlives the reader.
    explicit XzBlockReader(const std::vector<XzBlock>& blocks) : blocks_(blocks) {}
    ~XzBlockReader() override;

    XzBlockReader(const XzBlockReader&) = delete;
    XzBlockReader& operator=(const XzBlockReader&) = delete;

    void start(ByteSource& compressed, std::size_t frame) override;
    ReadResult next(char* out, std::size_t capacity, std::size_t& count) override;

  private:
    bool startBlock();
    bool takeNextPiece();
    bool readPast(std::uint64_t from, std::uint64_t to);
    void freeFilters();

    const std::vector<XzBlock>& blocks_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    lzma_block blockOptions_{};
    std::array<lzma_filter, LZMA_FILTERS_MAX + 1> filters_{};
    bool filtersHeld_ = false;
    std::unique_ptr<unsigned char[]> piece_;
    ByteSource* compressed_ = nullptr;
    const XzBlock* block_ = nullptr;
    std::uint64_t taken_ = 0;
    bool started_ = false;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace quorvane
