// Where the frames of a Zstandard file lie, told from their headers without decoding them.
#include "input/ZstdFrames.h"

#include <algorithm>
#include <array>
#include <memory>

namespace quorvane {

namespace {

constexpr std::uint32_t kFrameMagic = 0xFD2FB528;
constexpr std::uint32_t kSkippableMagic = 0x184D2A50;
constexpr std::uint32_t kSkippableMagicMask = 0xFFFFFFF0;
constexpr std::size_t kMagicSize = 4;
constexpr std::size_t kSkippableHeaderSize = 8;
constexpr std::size_t kBlockHeaderSize = 3;
constexpr std::size_t kChecksumSize = 4;
constexpr std::uint32_t kBlockSizeMax = 128 << 10;
constexpr int kWindowLogMin = 10;
// The longest frame header: magic, descriptor, window, 4-byte dictionary id, 8-byte size.
constexpr std::size_t kLongestFrameHeader = kMagicSize + 1 + 1 + 4 + 8;
// How much of the file one read takes: block headers a few kilobytes apart share a read.
constexpr std::size_t kReadSize = std::size_t{64} << 10;

std::uint64_t littleEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i > 0; --i)
        value = value << 8 | bytes[i - 1];
    return value;
}

bool isSkippableMagic(std::uint32_t magic) {
    return (magic & kSkippableMagicMask) == kSkippableMagic;
}

bool isMagic(std::uint32_t magic) {
    return magic == kFrameMagic || isSkippableMagic(magic);
}

// Small reads at increasing offsets, served from one larger read.
class HeaderReader {
  public:
    explicit HeaderReader(ByteSource& source)
        : source_(source), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kReadSize)) {}

    // Up to `size` bytes from `offset` (fewer only at the end of the file); false on a
    // failed read.
    bool bytesAt(std::uint64_t offset, std::size_t size, const unsigned char*& bytes,
                 std::size_t& got) {
        if (offset < start_ || offset + size > start_ + filled_) {
            if (!fillAt(offset)) return false;
        }
        const std::uint64_t available = start_ + filled_ > offset ? start_ + filled_ - offset : 0;
        got = static_cast<std::size_t>(std::min<std::uint64_t>(size, available));
        bytes = buffer_.get() + (offset - start_);
        return true;
    }

    // Exactly `size` bytes from `offset`: false when the file ends before them.
    bool exactlyAt(std::uint64_t offset, std::size_t size, const unsigned char*& bytes) {
        std::size_t got = 0;
        return bytesAt(offset, size, bytes, got) && got == size;
    }

    // Whether the file holds every byte before `offset`.
    bool reaches(std::uint64_t offset) {
        const unsigned char* bytes = nullptr;
        return offset == 0 || exactlyAt(offset - 1, 1, bytes);
    }

    bool isEnd(std::uint64_t offset) {
        const unsigned char* bytes = nullptr;
        std::size_t got = 0;
        return bytesAt(offset, 1, bytes, got) && got == 0;
    }

  private:
    bool fillAt(std::uint64_t offset) {
        start_ = offset;
        filled_ = 0;
        auto* const out = reinterpret_cast<char*>(buffer_.get());
        while (filled_ < kReadSize) {
            std::size_t count = 0;
            const ReadResult result =
                source_.readAt(offset + filled_, out + filled_, kReadSize - filled_, count);
            if (result == ReadResult::Error) return false;
            if (result == ReadResult::End) break;
            filled_ += count;
        }
        return true;
    }

    ByteSource& source_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

struct FrameHeader {
    std::size_t size = 0;
    bool hasChecksum = false;
    std::optional<std::uint64_t> contentSize;
};

// The header of the frame whose magic is at `offset`, checked as the decoder checks it.
std::optional<FrameHeader> frameHeaderAt(HeaderReader& reader, std::uint64_t offset) {
    const unsigned char* bytes = nullptr;
    std::size_t got = 0;
    if (!reader.bytesAt(offset, kLongestFrameHeader, bytes, got) || got < kMagicSize + 1) {
        return std::nullopt;
    }
    const unsigned descriptor = bytes[kMagicSize];
    const unsigned sizeFlag = descriptor >> 6;
    const bool singleSegment = (descriptor >> 5 & 1) != 0;
    if ((descriptor >> 3 & 1) != 0) return std::nullopt;  // reserved bit
    static constexpr std::array<std::size_t, 4> kDictionaryIdSizes{0, 1, 2, 4};
    static constexpr std::array<std::size_t, 4> kContentSizeSizes{0, 2, 4, 8};
    const std::size_t contentSizeSize =
        sizeFlag == 0 && singleSegment ? 1 : kContentSizeSizes[sizeFlag];
    FrameHeader header;
    header.hasChecksum = (descriptor >> 2 & 1) != 0;
    std::size_t at = kMagicSize + 1;
    if (!singleSegment) {
        if (got <= at) return std::nullopt;
        // The window is 2^log plus eighths of that: a mantissa may take a window of log 31
        // past the most the decoder accepts.
        const int windowLog = kWindowLogMin + static_cast<int>(bytes[at] >> 3);
        const std::uint64_t window = (std::uint64_t{1} << windowLog) +
                                     ((std::uint64_t{1} << windowLog) / 8) * (bytes[at] & 7U);
        if (window > (std::uint64_t{1} << kZstdWindowLogMax)) return std::nullopt;
        ++at;
    }
    at += kDictionaryIdSizes[descriptor & 3];
    if (got < at + contentSizeSize) return std::nullopt;
    if (contentSizeSize > 0) {
        std::uint64_t contentSize = littleEndian(bytes + at, contentSizeSize);
        if (contentSizeSize == 2) contentSize += 256;
        header.contentSize = contentSize;
        if (singleSegment && contentSize > (std::uint64_t{1} << kZstdWindowLogMax)) {
            return std::nullopt;
        }
    }
    header.size = at + contentSizeSize;
    return header;
}

// The offset just past the frame's last block and checksum, walking its block headers.
std::optional<std::uint64_t> endOfBlocks(HeaderReader& reader, std::uint64_t offset,
                                         const FrameHeader& header) {
    std::uint64_t at = offset + header.size;
    for (;;) {
        const unsigned char* bytes = nullptr;
        if (!reader.exactlyAt(at, kBlockHeaderSize, bytes)) return std::nullopt;
        const auto blockHeader = static_cast<std::uint32_t>(littleEndian(bytes, kBlockHeaderSize));
        const bool last = (blockHeader & 1) != 0;
        const std::uint32_t type = blockHeader >> 1 & 3;
        const std::uint32_t size = blockHeader >> 3;
        if (type == 3 || size > kBlockSizeMax) return std::nullopt;
        // An RLE block holds one byte, repeated `size` times.
        at += kBlockHeaderSize + (type == 1 ? 1 : size);
        if (last) break;
    }
    if (header.hasChecksum) at += kChecksumSize;
    if (!reader.reaches(at)) return std::nullopt;
    return at;
}

// Whether a frame may end at `offset`: the file ends there or another frame begins.
bool isFrameBoundary(HeaderReader& reader, std::uint64_t offset) {
    const unsigned char* bytes = nullptr;
    std::size_t got = 0;
    if (!reader.reaches(offset) || !reader.bytesAt(offset, kMagicSize, bytes, got)) return false;
    return got == 0 ||
           (got == kMagicSize && isMagic(static_cast<std::uint32_t>(littleEndian(bytes, got))));
}

}  // namespace

bool startsLikeZstd(const char* start, std::size_t size) {
    if (size < kMagicSize) return false;
    return isMagic(static_cast<std::uint32_t>(
        littleEndian(reinterpret_cast<const unsigned char*>(start), kMagicSize)));
}

std::optional<std::vector<ZstdFrame>> findZstdFrames(ByteSource& compressed) {
    HeaderReader reader(compressed);
    std::vector<ZstdFrame> frames;
    // The size a skippable frame just before gave the frame that follows it; 0 for none.
    std::uint64_t announcedSize = 0;
    for (std::uint64_t at = 0; !reader.isEnd(at);) {
        const unsigned char* bytes = nullptr;
        if (!reader.exactlyAt(at, kMagicSize, bytes)) return std::nullopt;
        const auto magic = static_cast<std::uint32_t>(littleEndian(bytes, kMagicSize));
        if (isSkippableMagic(magic)) {
            if (!reader.exactlyAt(at, kSkippableHeaderSize, bytes)) return std::nullopt;
            const std::uint64_t size = littleEndian(bytes + kMagicSize, 4);
            announcedSize = 0;
            // pzstd's: the compressed size of the frame that follows.
            if (magic == kSkippableMagic && size == 4 &&
                reader.exactlyAt(at + kSkippableHeaderSize, 4, bytes)) {
                announcedSize = littleEndian(bytes, 4);
            }
            at += kSkippableHeaderSize + size;
            if (!reader.reaches(at)) return std::nullopt;
            continue;
        }
        if (magic != kFrameMagic) return std::nullopt;
        const std::optional<FrameHeader> header = frameHeaderAt(reader, at);
        if (!header) return std::nullopt;
        std::optional<std::uint64_t> end;
        if (announcedSize > header->size && isFrameBoundary(reader, at + announcedSize)) {
            end = at + announcedSize;
        } else {
            end = endOfBlocks(reader, at, *header);
        }
        announcedSize = 0;
        if (!end) return std::nullopt;
        frames.push_back(ZstdFrame{at, *end - at, header->contentSize});
        at = *end;
    }
    return frames;
}

}  // namespace quorvane
