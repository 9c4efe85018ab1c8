// Where the frames of a Zstandard file lie, told from their headers without decoding them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane {

// The largest window accepted: 2 GiB, what `zstd -d --long=31` decodes.
inline constexpr int kZstdWindowLogMax = 31;

// Whether the bytes begin like a Zstandard file: a frame (28 b5 2f fd) or a skippable frame
// (50..5f 2a 4d 18), which pzstd puts first.
bool startsLikeZstd(const char* start, std::size_t size);

// One frame that holds data, as it lies in the compressed file.
struct ZstdFrame {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    // The decoded size its header gives, when it gives one.
    std::optional<std::uint64_t> contentSize;
};

// Every data frame of `compressed`, in order, found from the frame and block headers;
// skippable frames are stepped over, and where one holds the size of the next frame (as
// pzstd writes them) the blocks of that frame are not walked. Nothing when the file is not
// a well-formed chain of frames up to its end (a window over 2 GiB, a reserved bit or block
// type, a frame cut short, other bytes after a frame): the decoder then tells where it fails.
std::optional<std::vector<ZstdFrame>> findZstdFrames(ByteSource& compressed);

}  // namespace quorvane
