// Where the blocks of a bzip2 file lie, told from their magic numbers without decoding them.
#include "input/Bzip2Blocks.h"

#include <algorithm>
#include <array>
#include <memory>

namespace quorvane {

namespace {

constexpr std::uint64_t kMagicMask = (std::uint64_t{1} << kBzip2MagicBits) - 1;
constexpr std::size_t kHeaderSize = 4;  // "BZh" and the level digit
// How much of the file one read of the scan takes.
constexpr std::size_t kScanReadSize = std::size_t{4} << 20;
// A magic at any bit of a byte ends within the next six bytes; eight are read at once.
constexpr std::size_t kWindowBytes = 8;

enum class MagicKind : std::uint8_t { Block, End };

struct FoundMagic {
    std::uint64_t bit = 0;
    MagicKind kind = MagicKind::Block;
};

std::uint64_t bigEndian64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < kWindowBytes; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// The two bytes that follow the first byte a magic touches lie wholly inside the magic,
// whatever bit of that byte it starts at: for each of their 65,536 values, the starts
// (bit 0 to 7, of either magic) they allow. Nearly every place is passed over on one look.
class MagicFilter {
  public:
    MagicFilter() {
        for (unsigned shift = 0; shift < 8; ++shift) {
            mark(kBzip2BlockMagic, shift, 0);
            mark(kBzip2EndMagic, shift, 8);
        }
    }

    std::uint16_t startsAllowedBy(std::uint16_t nextTwoBytes) const {
        return allowed_[nextTwoBytes];
    }

  private:
    // A magic starting `shift` bits into a byte covers the 64-bit window of that byte and
    // the next seven from bit 63 - shift down; the second and third bytes are bits 55 to 40.
    void mark(std::uint64_t magic, unsigned shift, unsigned flagBase) {
        const std::uint64_t window = magic << (16 - shift);
        const auto nextTwo = static_cast<std::uint16_t>(window >> 40);
        allowed_[nextTwo] =
            static_cast<std::uint16_t>(allowed_[nextTwo] | 1u << (flagBase + shift));
    }

    std::array<std::uint16_t, 65536> allowed_{};
};

// Every magic of [bytes, bytes + scanned), which are the file's from `firstBit`; `bytes`
// holds kWindowBytes - 1 more (zeros past the end of the file).
void findMagics(const MagicFilter& filter, const unsigned char* bytes, std::size_t scanned,
                std::uint64_t firstBit, std::vector<FoundMagic>& found) {
    for (std::size_t at = 0; at < scanned; ++at) {
        const auto nextTwo = static_cast<std::uint16_t>(bytes[at + 1] << 8 | bytes[at + 2]);
        const std::uint16_t starts = filter.startsAllowedBy(nextTwo);
        if (starts == 0) continue;
        const std::uint64_t window = bigEndian64(bytes + at);
        for (unsigned shift = 0; shift < 8; ++shift) {
            const std::uint64_t bits = window >> (16 - shift) & kMagicMask;
            const std::uint64_t bit = firstBit + at * 8 + shift;
            if ((starts >> shift & 1) && bits == kBzip2BlockMagic) {
                found.push_back({bit, MagicKind::Block});
            } else if ((starts >> (8 + shift) & 1) && bits == kBzip2EndMagic) {
                found.push_back({bit, MagicKind::End});
            }
        }
    }
}

// Every magic of the file, in order, and the file's size; false on a failed read.
bool scanForMagics(ByteSource& compressed, std::vector<FoundMagic>& found, std::uint64_t& size) {
    const MagicFilter filter;
    const auto buffer =
        std::make_unique_for_overwrite<unsigned char[]>(kScanReadSize + 2 * kWindowBytes);
    std::uint64_t offset = 0;
    std::size_t held = 0;  // bytes at the buffer's start, from `offset`
    for (bool ended = false; !ended;) {
        while (held < kScanReadSize + kWindowBytes - 1) {
            std::size_t count = 0;
            const ReadResult result =
                compressed.readAt(offset + held, reinterpret_cast<char*>(buffer.get()) + held,
                                  kScanReadSize + kWindowBytes - 1 - held, count);
            if (result == ReadResult::Error) return false;
            if (result == ReadResult::End) {
                ended = true;
                break;
            }
            held += count;
        }
        // Whole magics only: one that runs past the end of the file is none.
        const std::size_t scanned = ended ? held : held - (kWindowBytes - 1);
        if (ended) std::fill(buffer.get() + held, buffer.get() + held + kWindowBytes - 1, 0);
        findMagics(filter, buffer.get(), scanned, offset * 8, found);
        std::copy(buffer.get() + scanned, buffer.get() + held, buffer.get());
        offset += scanned;
        held -= scanned;
    }
    size = offset;
    const std::uint64_t lastBit = size * 8;
    while (!found.empty() && found.back().bit + kBzip2MagicBits > lastBit)
        found.pop_back();
    return true;
}

// "BZh" and a block size of 1 to 9.
bool isStreamHeader(const char* bytes) {
    return bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h' && bytes[3] >= '1' &&
           bytes[3] <= '9';
}

// The `count` bits (at most 32) of the file from `bit`; false when the file ends first.
bool bitsAt(ByteSource& compressed, std::uint64_t bit, unsigned count, std::uint32_t& value) {
    std::array<char, 5> bytes{};
    if (!readExactlyAt(compressed, bit / 8, bytes.data(), bytes.size() - (bit % 8 == 0))) {
        return false;
    }
    std::uint64_t window = 0;
    for (const char byte : bytes)
        window = window << 8 | static_cast<unsigned char>(byte);
    value = static_cast<std::uint32_t>(window >> (40 - bit % 8 - count) &
                                       ((std::uint64_t{1} << count) - 1));
    return true;
}

// Walks one stream from its header at byte `offset`, from magic `next` on; the byte after its
// end in `offset`.
bool walkStream(ByteSource& compressed, const std::vector<FoundMagic>& magics, std::size_t& next,
                std::uint64_t& offset, std::vector<Bzip2Block>& blocks) {
    std::array<char, kHeaderSize> header{};
    if (!readExactlyAt(compressed, offset, header.data(), header.size())) return false;
    if (!isStreamHeader(header.data())) return false;
    std::uint64_t bit = (offset + kHeaderSize) * 8;
    while (next < magics.size() && magics[next].bit < bit)
        ++next;
    const std::size_t firstBlock = blocks.size();
    std::uint32_t combined = 0;
    for (;;) {
        // Each magic must begin where the block before it ends: the first right after the
        // header, the later ones at the next magic found.
        if (next == magics.size() || magics[next].bit != bit) return false;
        const FoundMagic magic = magics[next];
        std::uint32_t crc = 0;
        if (!bitsAt(compressed, magic.bit + kBzip2MagicBits, kBzip2CrcBits, crc)) return false;
        const std::uint64_t afterCrc = magic.bit + kBzip2MagicBits + kBzip2CrcBits;
        // Magics that overlap this one's own bits or its CRC are chance patterns.
        while (next < magics.size() && magics[next].bit < afterCrc)
            ++next;
        if (magic.kind == MagicKind::End) {
            if (crc != combined) return false;
            const std::uint64_t streamStart = offset;
            offset = (afterCrc + 7) / 8;
            if (blocks.size() > firstBlock) {
                blocks[firstBlock].readFrom = streamStart;
                blocks.back().readTo = offset;
            }
            return true;
        }
        if (next == magics.size()) return false;
        Bzip2Block block{magic.bit, magics[next].bit, header[3], crc};
        block.readFrom = (block.startBit + 7) / 8;
        block.readTo = (block.endBit + 7) / 8;
        if (block.startBit % 8 != 0) {
            std::uint32_t shared = 0;
            if (!bitsAt(compressed, block.startBit / 8 * 8, 8, shared)) return false;
            block.sharedByte = static_cast<unsigned char>(shared);
        }
        blocks.push_back(block);
        combined = combinedBzip2Crc(combined, crc);
        bit = magics[next].bit;
    }
}

}  // namespace

bool startsLikeBzip2(const char* start, std::size_t size) {
    if (size < kHeaderSize + kBzip2MagicBits / 8) return false;
    if (!isStreamHeader(start)) return false;
    std::uint64_t magic = 0;
    for (std::size_t i = kHeaderSize; i < kHeaderSize + kBzip2MagicBits / 8; ++i)
        magic = magic << 8 | static_cast<unsigned char>(start[i]);
    return magic == kBzip2BlockMagic || magic == kBzip2EndMagic;
}

std::uint32_t combinedBzip2Crc(std::uint32_t combined, std::uint32_t blockCrc) {
    return (combined << 1 | combined >> 31) ^ blockCrc;
}

std::optional<std::vector<Bzip2Block>> findBzip2Blocks(ByteSource& compressed) {
    std::vector<FoundMagic> magics;
    std::uint64_t size = 0;
    if (!scanForMagics(compressed, magics, size)) return std::nullopt;
    if (size == 0) return std::nullopt;
    std::vector<Bzip2Block> blocks;
    std::size_t next = 0;
    for (std::uint64_t offset = 0; offset < size;) {
        if (!walkStream(compressed, magics, next, offset, blocks)) return std::nullopt;
    }
    return blocks;
}

}  // namespace quorvane
