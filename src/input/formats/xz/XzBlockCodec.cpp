// XzBlockCodec: the blocks of an xz file, decoded each on its own.
#include "input/formats/xz/XzBlockCodec.h"

#include <algorithm>
#include <cstdlib>

#include "input/OffsetSource.h"
#include "input/formats/xz/XzSource.h"

namespace quorvane {

XzBlockReader::~XzBlockReader() {
    freeFilters();
    lzma_end(&stream_);
}

void XzBlockReader::freeFilters() {
    if (!filtersHeld_) return;
    for (lzma_filter& filter : filters_) {
        if (filter.id == LZMA_VLI_UNKNOWN) break;
        free(filter.options);  // liblzma allocates them with malloc
        filter.options = nullptr;
    }
    filtersHeld_ = false;
}

void XzBlockReader::start(ByteSource& compressed, std::size_t frame) {
    if (!piece_) piece_ = std::make_unique_for_overwrite<unsigned char[]>(kXzBlockPiece);
    compressed_ = &compressed;
    block_ = &blocks_[frame];
    taken_ = 0;
    started_ = false;
    ended_ = false;
    failed_ = false;
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
}

// Reads the block's header and readies the decoder for the rest: false when the header is
// not sound or does not agree with the index. The decoder reads and writes the block's
// options while it decodes, so they are the reader's. The same stream is started again for each
// block, so that its dictionary's memory is kept.
bool XzBlockReader::startBlock() {
    started_ = true;
    if (!readPast(block_->spanStart, block_->offset)) return false;
    // The header's first byte gives its size; each byte is read once.
    char* header = reinterpret_cast<char*>(piece_.get());
    if (!readExactlyAt(*compressed_, block_->offset, header, 1)) return false;
    const unsigned char sizeByte = piece_[0];
    blockOptions_ = lzma_block{};
    lzma_block& block = blockOptions_;
    block.version = 1;
    block.check = block_->check;
    block.header_size = lzma_block_header_size_decode(sizeByte);
    if (sizeByte == 0 || block.header_size > block_->unpaddedSize ||
        !readExactlyAt(*compressed_, block_->offset + 1, header + 1, block.header_size - 1)) {
        return false;
    }
    freeFilters();
    block.filters = filters_.data();
    if (lzma_block_header_decode(&block, nullptr, piece_.get()) != LZMA_OK) return false;
    filtersHeld_ = true;
    if (lzma_block_compressed_size(&block, block_->unpaddedSize) != LZMA_OK) return false;
    if (block.uncompressed_size != LZMA_VLI_UNKNOWN &&
        block.uncompressed_size != block_->decodedSize) {
        return false;
    }
    block.uncompressed_size = block_->decodedSize;
    if (lzma_block_decoder(&stream_, &block) != LZMA_OK) return false;
    taken_ = block.header_size;
    return true;
}

// Reads the bytes of [from, to) and lets them go: the bytes around a block are read with it,
// so that its reads count every byte of the file.
bool XzBlockReader::readPast(std::uint64_t from, std::uint64_t to) {
    while (from < to) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kXzBlockPiece, to - from));
        if (!readExactlyAt(*compressed_, from, reinterpret_cast<char*>(piece_.get()), wanted)) {
            return false;
        }
        from += wanted;
    }
    return true;
}

// False when the block's bytes are all taken, or cannot be read.
bool XzBlockReader::takeNextPiece() {
    if (taken_ == block_->totalSize) return false;
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(kXzBlockPiece, block_->totalSize - taken_));
    if (!readExactlyAt(*compressed_, block_->offset + taken_, reinterpret_cast<char*>(piece_.get()),
                       wanted)) {
        return false;
    }
    taken_ += wanted;
    stream_.next_in = piece_.get();
    stream_.avail_in = wanted;
    return true;
}

ReadResult XzBlockReader::next(char* out, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (failed_) return ReadResult::Error;
    if (ended_) return ReadResult::End;
    if (capacity == 0) return ReadResult::Data;
    const auto fail = [this] {
        failed_ = true;
        return ReadResult::Error;
    };
    if (!started_ && !startBlock()) return fail();
    stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream_.avail_out = capacity;
    while (stream_.avail_out > 0 && !ended_) {
        if (stream_.avail_in == 0 && taken_ < block_->totalSize && !takeNextPiece()) return fail();
        const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
        if (status == LZMA_STREAM_END) {
            ended_ = true;
        } else if (status != LZMA_OK) {
            return fail();
        } else if (stream_.avail_in == 0 && taken_ == block_->totalSize && stream_.avail_out > 0) {
            return fail();  // the block's bytes end before its text does
        }
    }
    if (ended_ && (taken_ != block_->totalSize || stream_.avail_in != 0 ||
                   !readPast(block_->offset + block_->totalSize, block_->spanEnd))) {
        return fail();
    }
    count = capacity - stream_.avail_out;
    return count == 0 ? ReadResult::End : ReadResult::Data;
}

bool XzBlockCodec::decodeFrame(ByteSource& compressed, std::size_t frame, char* out,
                               std::size_t capacity, std::size_t& decoded) {
    XzBlockReader reader(blocks_);
    reader.start(compressed, frame);
    decoded = 0;
    for (;;) {
        std::size_t count = 0;
        // One byte of room past the block's text finds its end.
        char past = 0;
        const bool full = decoded == capacity;
        const ReadResult result = full ? reader.next(&past, 1, count)
                                       : reader.next(out + decoded, capacity - decoded, count);
        if (result == ReadResult::End) return true;
        if (result != ReadResult::Data || full) return false;
        decoded += count;
    }
}

std::optional<std::uint64_t> XzBlockCodec::countDecodedBytes(ByteSource& compressed,
                                                             std::size_t frame,
                                                             std::vector<char>& scratch) {
    if (blocks_[frame].decodedSize > kDecodedFrameMost) return std::nullopt;
    scratch.resize(static_cast<std::size_t>(blocks_[frame].decodedSize));
    std::size_t decoded = 0;
    if (!decodeFrame(compressed, frame, scratch.data(), scratch.size(), decoded) ||
        decoded != scratch.size()) {
        return std::nullopt;
    }
    return decoded;
}

std::unique_ptr<FrameReader> XzBlockCodec::frameReader() const {
    return std::make_unique<XzBlockReader>(blocks_);
}

std::unique_ptr<ByteSource> XzBlockCodec::streamReader(ByteSource& compressed) const {
    return std::make_unique<XzSource>(std::make_unique<OffsetSource>(compressed, 0));
}

}  // namespace quorvane
