// Bzip2BlockCodec: the blocks of a bzip2 file, decoded each on its own.
#pragma once

#include <memory>
#include <vector>

#include "input/formats/bzip2/Bzip2Blocks.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// A bzip2 block depends on nothing before it, but it lies at any bit of the file and libbz2
// decodes only whole streams: each block is decoded as a stream of its own, made of the
// header of the stream it belongs to, its bits moved to start on a byte, and an end whose CRC
// is its own (the combined CRC of a stream of one block). libbz2 checks the block's text
// against that CRC, and findBzip2Blocks has checked the CRCs against the real stream's end,
// so a block cut at a chance magic does not decode.
class Bzip2BlockCodec final : public FrameCodec {
  public:
    explicit Bzip2BlockCodec(std::vector<Bzip2Block> blocks) : blocks_(std::move(blocks)) {}

    std::size_t frameCount() const override { return blocks_.size(); }
    bool decodeFrame(ByteSource& compressed, std::size_t frame, char* out, std::size_t capacity,
                     std::size_t& decoded) override;
    std::optional<std::uint64_t> countDecodedBytes(ByteSource& compressed, std::size_t frame,
                                                   std::vector<char>& scratch) override;
    std::unique_ptr<ByteSource> streamReader(ByteSource& compressed) const override;

  private:
    std::vector<Bzip2Block> blocks_;
};

// The stream of one block alone, as Bzip2BlockCodec decodes it; false on a failed read.
bool streamOfOneBlock(ByteSource& compressed, const Bzip2Block& block, std::vector<char>& stream);

}  // namespace quorvane
