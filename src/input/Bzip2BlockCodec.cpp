// Bzip2BlockCodec: the blocks of a bzip2 file, decoded each on its own.
#include "input/Bzip2BlockCodec.h"

#include <bzlib.h>

#include <algorithm>
#include <limits>

#include "input/Bzip2Source.h"
#include "input/OffsetSource.h"

namespace quorvane {

namespace {

// Appends bits to a byte string, the high bit of each byte first.
class BitWriter {
  public:
    explicit BitWriter(std::vector<char>& bytes) : bytes_(bytes) {}

    void put(std::uint64_t value, unsigned count) {
        for (unsigned i = count; i > 0; --i)
            putBit(static_cast<unsigned>(value >> (i - 1) & 1));
    }

    // `count` bits of `from`, starting `skip` bits into its first byte.
    void putBits(const unsigned char* from, unsigned skip, std::uint64_t count) {
        if (used_ == 0 && skip == 0) {
            bytes_.insert(bytes_.end(), from, from + count / 8);
            from += count / 8;
            count %= 8;
        } else if (used_ == 0) {
            putShifted(from, skip, count / 8);
            from += count / 8;
            count %= 8;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t bit = skip + i;
            putBit(static_cast<unsigned>(from[bit / 8] >> (7 - bit % 8) & 1));
        }
    }

  private:
    // Whole bytes taken `skip` (1 to 7) bits into the source, while the output is on a byte.
    void putShifted(const unsigned char* from, unsigned skip, std::uint64_t count) {
        const std::size_t start = bytes_.size();
        bytes_.resize(start + count);
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto byte =
                static_cast<unsigned char>(from[i] << skip | from[i + 1] >> (8 - skip));
            bytes_[start + i] = static_cast<char>(byte);
        }
    }

    void putBit(unsigned bit) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() =
            static_cast<char>(static_cast<unsigned char>(bytes_.back()) | bit << (7 - used_));
        used_ = (used_ + 1) % 8;
    }

    std::vector<char>& bytes_;
    unsigned used_ = 0;
};

// libbz2 counts in unsigned int.
constexpr std::size_t kMaxStep = std::numeric_limits<unsigned int>::max();

// Decodes a whole stream into `out`, growing it (up to kDecodedFrameMost) when `grows`;
// false when it does not decode or does not fit.
bool decodeStream(const std::vector<char>& stream, std::vector<char>* growing, char* out,
                  std::size_t capacity, std::size_t& decoded) {
    bz_stream decoder{};
    if (BZ2_bzDecompressInit(&decoder, 0, 0) != BZ_OK) return false;
    decoder.next_in = const_cast<char*>(stream.data());
    decoder.avail_in = static_cast<unsigned int>(stream.size());
    decoded = 0;
    bool ended = false;
    for (;;) {
        if (decoded == capacity && growing) {
            if (capacity >= kDecodedFrameMost) break;
            growing->resize(std::min<std::size_t>(capacity * 2, kDecodedFrameMost));
            out = growing->data();
            capacity = growing->size();
        }
        const auto room = static_cast<unsigned int>(std::min(capacity - decoded, kMaxStep));
        decoder.next_out = out + decoded;
        decoder.avail_out = room;
        const unsigned int inBefore = decoder.avail_in;
        const int status = BZ2_bzDecompress(&decoder);
        decoded += room - decoder.avail_out;
        if (status == BZ_STREAM_END) {
            ended = true;
            break;
        }
        const bool moved = decoder.avail_out != room || decoder.avail_in != inBefore;
        if (status != BZ_OK || !moved) break;
    }
    BZ2_bzDecompressEnd(&decoder);
    return ended && decoder.avail_in == 0;
}

// Room for the text of a block of level `level`: it holds up to level × 100,000 bytes before
// its runs of one byte are spelt out, which PGN text hardly has.
std::size_t likelyTextSize(char level) {
    return static_cast<std::size_t>(level - '0') * 100000 + 4096;
}

}  // namespace

bool streamOfOneBlock(ByteSource& compressed, const Bzip2Block& block, std::vector<char>& stream) {
    // The bytes from the one that holds the block's first bit: the shared one first where the
    // block before read it, and one more, left zero, for the shifts that look a byte ahead.
    const std::uint64_t first = block.startBit / 8;
    const bool holdsShared = block.readFrom > first;
    const std::uint64_t from = holdsShared ? first : block.readFrom;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.readTo - from) + 1);
    if (holdsShared) bytes[0] = block.sharedByte;
    const std::size_t readAt = holdsShared ? 1 : 0;
    if (!readExactlyAt(compressed, block.readFrom, reinterpret_cast<char*>(bytes.data()) + readAt,
                       static_cast<std::size_t>(block.readTo - block.readFrom))) {
        return false;
    }
    stream.clear();
    stream.reserve(bytes.size() + 16);
    stream.insert(stream.end(), {'B', 'Z', 'h', block.level});
    BitWriter writer(stream);
    writer.putBits(bytes.data() + (first - from), static_cast<unsigned>(block.startBit % 8),
                   block.endBit - block.startBit);
    writer.put(kBzip2EndMagic, kBzip2MagicBits);
    writer.put(combinedBzip2Crc(0, block.crc), kBzip2CrcBits);
    return true;
}

bool Bzip2BlockCodec::decodeFrame(ByteSource& compressed, std::size_t frame, char* out,
                                  std::size_t capacity, std::size_t& decoded) {
    std::vector<char> stream;
    return streamOfOneBlock(compressed, blocks_[frame], stream) &&
           decodeStream(stream, nullptr, out, capacity, decoded);
}

std::optional<std::uint64_t> Bzip2BlockCodec::countDecodedBytes(ByteSource& compressed,
                                                                std::size_t frame,
                                                                std::vector<char>& scratch) {
    std::vector<char> stream;
    if (!streamOfOneBlock(compressed, blocks_[frame], stream)) return std::nullopt;
    if (scratch.size() < likelyTextSize(blocks_[frame].level)) {
        scratch.resize(likelyTextSize(blocks_[frame].level));
    }
    std::size_t decoded = 0;
    if (!decodeStream(stream, &scratch, scratch.data(), scratch.size(), decoded)) {
        return std::nullopt;
    }
    return decoded;
}

std::unique_ptr<ByteSource> Bzip2BlockCodec::streamReader(ByteSource& compressed) const {
    return std::make_unique<Bzip2Source>(std::make_unique<OffsetSource>(compressed, 0));
}

}  // namespace quorvane
