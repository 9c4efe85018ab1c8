// One Zstandard decoding context, set up the same way for every reader of a Zstandard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// ZSTD_inBuffer and ZSTD_outBuffer.
#include <zstd.h>

#include "input/ByteSource.h"

namespace quorvane {

// The most bytes the compressed frame [frame, frame + size) can decode to, from its block
// headers; nothing when they are not sound.
std::optional<std::uint64_t> decodedSizeBound(const char* frame, std::size_t size);

// How much of a frame's compressed bytes its readers (decodeFrameAt, ZstdFrameReader) read at a
// time: the decoder keeps the part of a block that a piece ends inside in its own buffer, so
// a small piece costs a reader of the frame little memory and only a few more reads.
inline constexpr std::size_t kZstdFramePiece = std::size_t{32} << 10;

// A decoder that accepts windows up to kZstdWindowLogMax and allocates zeroed memory: a
// damaged frame without a checksum can decode into copies of window bytes that no frame has
// written yet, and zeroed buffers make those bytes the same for every decoder of the same
// input, so that all the readers of one input always agree.
class ZstdContext {
  public:
    ZstdContext();
    ~ZstdContext();

    ZstdContext(const ZstdContext&) = delete;
    ZstdContext& operator=(const ZstdContext&) = delete;

    // Ready for the first byte of a frame, keeping the memory it has.
    void restart();
    // One ZSTD_decompressStream call: true with `frameEnded` set when the frame ended in
    // it, false for corrupt data. Memory for a window that cannot be had throws
    // std::bad_alloc, which the program reports as it reports any other shortage.
    bool decode(ZSTD_inBuffer& input, ZSTD_outBuffer& output, bool& frameEnded);

    // Decodes the whole frame [frame, frame + size) into `out` at once, straight into it:
    // true with `decoded` set when it decodes and fits. Throws as `decode` does.
    bool decodeFrame(const char* frame, std::size_t size, char* out, std::size_t capacity,
                     std::size_t& decoded);

    // The same for the frame of `size` compressed bytes at `offset` of `compressed`, read a
    // piece of kZstdFramePiece at a time rather than whole, so that a reader holds only a
    // piece of each frame it decodes: true with `decoded` set when the frame decodes whole,
    // fits, and ends where its bytes end. Its text is written straight into `out`, which
    // serves as its window, as in decodeFrame. Throws as `decode` does.
    bool decodeFrameAt(ByteSource& compressed, std::uint64_t offset, std::uint64_t size, char* out,
                       std::size_t capacity, std::size_t& decoded);

  private:
    bool decodePieces(ByteSource& compressed, std::uint64_t offset, std::uint64_t size,
                      ZSTD_outBuffer& output);

    ZSTD_DCtx* context_;
    std::unique_ptr<char[]> piece_;
};

}  // namespace quorvane
