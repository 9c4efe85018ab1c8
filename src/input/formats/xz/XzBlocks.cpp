// Where the blocks of an xz file lie, told from the indexes at its streams' ends.
#include "input/formats/xz/XzBlocks.h"

#include <algorithm>
#include <array>
#include <memory>

#include "input/SizeByReading.h"

namespace quorvane {

namespace {

// Stream padding comes in groups of this many zero bytes.
constexpr std::uint64_t kPaddingUnit = 4;
// How much memory the decoder of one stream's index may take: an index of a few million
// blocks. A file of more is decoded front to back.
constexpr std::uint64_t kIndexMemory = std::uint64_t{64} << 20;

struct IndexDeleter {
    void operator()(lzma_index* index) const { lzma_index_end(index, nullptr); }
};
using Index = std::unique_ptr<lzma_index, IndexDeleter>;

bool readBytesAt(ByteSource& compressed, std::uint64_t offset, unsigned char* out,
                 std::size_t size) {
    return readExactlyAt(compressed, offset, reinterpret_cast<char*>(out), size);
}

// The end of the stream that ends at or before `end`, past the stream padding there: false
// when the padding is not whole groups of zero bytes, or runs back to the file's start.
bool skipPadding(ByteSource& compressed, std::uint64_t& end) {
    std::array<unsigned char, kPaddingUnit> group{};
    while (end >= LZMA_STREAM_HEADER_SIZE) {
        if (!readBytesAt(compressed, end - kPaddingUnit, group.data(), group.size())) return false;
        if (std::any_of(group.begin(), group.end(), [](unsigned char b) { return b != 0; })) {
            return true;
        }
        end -= kPaddingUnit;
    }
    return false;
}

// The index of the stream that ends at `end`, with its stream flags, and where it starts.
Index streamEndingAt(ByteSource& compressed, std::uint64_t end, std::uint64_t& start) {
    std::array<unsigned char, LZMA_STREAM_HEADER_SIZE> footer{};
    if (end < 2 * LZMA_STREAM_HEADER_SIZE ||
        !readBytesAt(compressed, end - footer.size(), footer.data(), footer.size())) {
        return nullptr;
    }
    lzma_stream_flags footerFlags{};
    if (lzma_stream_footer_decode(&footerFlags, footer.data()) != LZMA_OK) return nullptr;
    const std::uint64_t indexSize = footerFlags.backward_size;
    if (indexSize > end - 2 * LZMA_STREAM_HEADER_SIZE) return nullptr;
    std::vector<unsigned char> indexBytes(static_cast<std::size_t>(indexSize));
    if (!readBytesAt(compressed, end - footer.size() - indexSize, indexBytes.data(),
                     indexBytes.size())) {
        return nullptr;
    }
    lzma_index* decoded = nullptr;
    std::uint64_t memory = kIndexMemory;
    std::size_t position = 0;
    if (lzma_index_buffer_decode(&decoded, &memory, nullptr, indexBytes.data(), &position,
                                 indexBytes.size()) != LZMA_OK) {
        return nullptr;
    }
    Index index(decoded);
    const std::uint64_t streamSize = lzma_index_stream_size(index.get());
    if (position != indexBytes.size() || streamSize > end) return nullptr;
    start = end - streamSize;
    std::array<unsigned char, LZMA_STREAM_HEADER_SIZE> header{};
    if (!readBytesAt(compressed, start, header.data(), header.size())) return nullptr;
    lzma_stream_flags headerFlags{};
    if (lzma_stream_header_decode(&headerFlags, header.data()) != LZMA_OK ||
        lzma_stream_flags_compare(&headerFlags, &footerFlags) != LZMA_OK ||
        lzma_index_stream_flags(index.get(), &footerFlags) != LZMA_OK) {
        return nullptr;
    }
    return index;
}

void appendBlocks(lzma_index* index, std::uint64_t streamStart, std::vector<XzBlock>& blocks) {
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index);
    while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK)) {
        XzBlock block;
        block.offset = streamStart + iter.block.compressed_stream_offset;
        block.totalSize = iter.block.total_size;
        block.unpaddedSize = iter.block.unpadded_size;
        block.decodedSize = iter.block.uncompressed_size;
        block.check = iter.stream.flags->check;
        block.spanStart = block.offset;
        blocks.push_back(block);
    }
}

}  // namespace

std::optional<std::vector<XzBlock>> findXzBlocks(ByteSource& compressed) {
    const std::optional<std::uint64_t> size = sizeByReading(compressed);
    if (!size || *size % kPaddingUnit != 0) return std::nullopt;
    // The streams from the last back to the first.
    std::vector<std::vector<XzBlock>> streams;
    for (std::uint64_t end = *size; end > 0;) {
        if (!skipPadding(compressed, end)) return std::nullopt;
        std::uint64_t start = 0;
        const Index index = streamEndingAt(compressed, end, start);
        if (!index) return std::nullopt;
        streams.emplace_back();
        appendBlocks(index.get(), start, streams.back());
        end = start;
    }
    std::vector<XzBlock> blocks;
    for (auto stream = streams.rbegin(); stream != streams.rend(); ++stream)
        blocks.insert(blocks.end(), stream->begin(), stream->end());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        blocks[i].spanEnd = i + 1 < blocks.size() ? blocks[i + 1].offset : *size;
    if (!blocks.empty()) blocks.front().spanStart = 0;
    return blocks;
}

}  // namespace quorvane
