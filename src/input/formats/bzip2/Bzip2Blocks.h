// Where the blocks of a bzip2 file lie, told from their magic numbers without decoding them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane {

// Whether the bytes begin like a bzip2 file: "BZh", a block size of 1 to 9 (hundred kB), then
// a block or the end of the stream.
bool startsLikeBzip2(const char* start, std::size_t size);

// One block of a bzip2 stream, as bits of the compressed file, counted from the first bit of
// the file, the high bit of each byte first (the order bzip2 writes them in).
struct Bzip2Block {
    // At its block magic.
    std::uint64_t startBit = 0;
    // Where the magic of the next block, or of its stream's end, begins.
    std::uint64_t endBit = 0;
    // The digit of its stream's header, '1' to '9': the block size the decoder makes room for.
    char level = '9';
    // The CRC of its text, as its header gives it.
    std::uint32_t crc = 0;
    // The bytes of the file read to decode it, [readFrom, readTo): each byte is read for one
    // block only, so that what the reads count is the file's size. The first block of a
    // stream reads from the stream's first byte and the last to its last; a byte that two
    // blocks share goes to the first of them, and the second holds it in `sharedByte`.
    std::uint64_t readFrom = 0;
    std::uint64_t readTo = 0;
    unsigned char sharedByte = 0;
};

// Every block of every stream of `compressed`. A block begins with the 48-bit magic
// 31 41 59 26 53 59 and a stream's end with 17 72 45 38 50 90, at any bit, so every place
// either stands at is found, and the file is then walked by them: streams one after another
// from its first byte to its last, each the header "BZh1" to "BZh9", its blocks, and its end
// holding the CRC that its blocks' CRCs combine to.
//
// Nothing when the file is not such a chain (other bytes after a stream, a stream cut short,
// a combined CRC that does not agree) or a read fails: a reader of the stream then tells
// where it fails. The magic numbers can also occur inside a block's bits, by chance; such a
// block is cut in two here, and neither part decodes, which sends the file back to the reader
// of the stream.
std::optional<std::vector<Bzip2Block>> findBzip2Blocks(ByteSource& compressed);

// What a stream's end holds, for the blocks that precede it: each CRC in turn, combined with
// the rotated combination of those before.
std::uint32_t combinedBzip2Crc(std::uint32_t combined, std::uint32_t blockCrc);

inline constexpr std::uint64_t kBzip2BlockMagic = 0x314159265359;
inline constexpr std::uint64_t kBzip2EndMagic = 0x177245385090;
inline constexpr unsigned kBzip2MagicBits = 48;
inline constexpr unsigned kBzip2CrcBits = 32;

}  // namespace quorvane
