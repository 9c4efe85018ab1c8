// Where the blocks of an xz file lie, told from the indexes at its streams' ends.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane {

// One block of an xz file, as it lies in the file and as its stream's index gives it.
struct XzBlock {
    std::uint64_t offset = 0;
    // From its header's first byte to the end of its check, padding included.
    std::uint64_t totalSize = 0;
    // Header, compressed data and check, without the padding (what the index records).
    std::uint64_t unpaddedSize = 0;
    std::uint64_t decodedSize = 0;
    lzma_check check = LZMA_CHECK_NONE;
    // The bytes around it that no block holds (stream headers, indexes, footers, padding):
    // the first block's span starts at the file's start, and each runs to the next block or
    // to the file's end, so that reading every block's span reads every byte of the file once.
    std::uint64_t spanStart = 0;
    std::uint64_t spanEnd = 0;
};

// Every block of `compressed` when it is an xz file whose streams, read back from its end,
// each end in a sound footer and index, start with a header that agrees with the footer, and
// lie one after the other from the first byte, with only stream padding between and after
// them. Nothing for anything else (a cut or damaged file, data after the last stream, a
// failed read): the decoder of the stream then reads it, and finds what is wrong where it
// finds it.
std::optional<std::vector<XzBlock>> findXzBlocks(ByteSource& compressed);

}  // namespace quorvane
