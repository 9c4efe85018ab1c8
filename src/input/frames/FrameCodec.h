// FrameCodec: what differs between compressed formats whose text lies in independent frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "input/ByteSource.h"
#include "input/frames/FrameReader.h"

namespace quorvane {

// The independent frames of one compressed file (Zstandard frames, bzip2 and xz blocks), each of
// which decodes on its own, and the reader of the whole stream that a file whose frames fail
// to decode falls back to. Every method may be called by several threads at once.
class FrameCodec {
  public:
    virtual ~FrameCodec() = default;

    virtual std::size_t frameCount() const = 0;

    // Decodes frame `frame` of `compressed` whole into [out, out + capacity): true with
    // `decoded` set when it decodes and fits. Memory that cannot be had throws
    // std::bad_alloc.
    virtual bool decodeFrame(ByteSource& compressed, std::size_t frame, char* out,
                             std::size_t capacity, std::size_t& decoded) = 0;

    // Decodes frame `frame` to learn its size, with `scratch` as room to decode into (grown as
    // needed, kept for the next frame), which then starts with the frame's text; nothing when
    // it fails to decode or may decode to more than kDecodedFrameMost.
    virtual std::optional<std::uint64_t> countDecodedBytes(ByteSource& compressed,
                                                           std::size_t frame,
                                                           std::vector<char>& scratch) = 0;

    // A reader of single frames front to back, for codecs whose frames are large enough
    // that holding each whole costs much memory; nothing where frames are decoded only whole.
    virtual std::unique_ptr<FrameReader> frameReader() const { return nullptr; }

    // The text of `compressed` decoded front to back from its start, as a reader of the
    // stream finds it, failures included.
    virtual std::unique_ptr<ByteSource> streamReader(ByteSource& compressed) const = 0;
};

// The largest decoded frame read by frames: a front-to-back reader holds whole frames, as
// does each thread reading a codec without a frameReader (pzstd's frames are 2 to 32 MiB,
// bzip2's blocks under 1 MiB of text but for long runs of one byte). Files with larger
// frames are decoded front to back.
inline constexpr std::uint64_t kDecodedFrameMost = std::uint64_t{64} << 20;

// How much of the text's start is kept from the first frame when it is decoded to learn its
// size: enough for every look the opener takes at the text's first bytes (its kind), which
// would otherwise decode that frame once more before the load starts.
inline constexpr std::size_t kKeptTextStart = 4096;

// The decoded size of each frame, and whether some rest on a guess.
struct FrameSizes {
    std::vector<std::uint64_t> sizes;
    bool guessed = false;
    // The text's first bytes, up to kKeptTextStart, when the first frame was decoded for
    // its size.
    std::vector<char> textStart;
};

// Decodes each frame of `frames` (indices into the codec's) on up to `threads` threads to
// learn its size into `sizes` (indexed as the codec's frames); false when one fails. Where
// `textStart` is given and the first frame is among them, its first bytes are kept there.
bool learnFrameSizes(FrameCodec& codec, ByteSource& compressed,
                     const std::vector<std::size_t>& frames, unsigned threads,
                     std::vector<std::uint64_t>& sizes, std::vector<char>* textStart = nullptr);

}  // namespace quorvane
