// The compressed texts of the tests, written through zlib, libzstd, libbz2 and liblzma.
#include "support/Compression.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace quorvane::testing {

namespace {

// Deflate data in a gzip member, or raw as zip stores it.
std::string deflated(std::string_view text, int windowBits) {
    // windowBits chooses the wrapping: 16 + MAX_WBITS gives a gzip header and trailer, -MAX_WBITS
    // bare deflate data without either. The whole text goes through a single deflate call, so the
    // buffer has to hold the complete result.
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string member(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(member.data());
    stream.avail_out = static_cast<uInt>(member.size());
    const int status = deflate(&stream, Z_FINISH);
    member.resize(stream.total_out);
    // deflateEnd comes before the status check, so that the throw leaves no zlib state allocated.
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return member;
}

std::string gzipMember(std::string_view text) {
    return deflated(text, 16 + MAX_WBITS);
}

std::string bzip2Stream(std::string_view text, int blockSize) {
    // size goes in as the buffer's capacity and comes back as the stream's length. Text that does
    // not compress grows a little, hence the margin: 10000 bytes get 10000 + 100 + 600 = 10700.
    unsigned int size = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
    std::string stream(size, '\0');
    if (BZ2_bzBuffToBuffCompress(stream.data(), &size, const_cast<char*>(text.data()),
                                 static_cast<unsigned int>(text.size()), blockSize, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
    stream.resize(size);
    return stream;
}

std::string xzStream(std::string_view text) {
    std::string stream(lzma_stream_buffer_bound(text.size()), '\0');
    // The encoder writes from this position and moves it on, so it starts at 0 and ends as the
    // stream's length.
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr,
                                reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                reinterpret_cast<std::uint8_t*>(stream.data()), &size,
                                stream.size()) != LZMA_OK)
        throw std::runtime_error("lzma_easy_buffer_encode failed");
    stream.resize(size);
    return stream;
}

lzma_ret encodeBlock(lzma_block& block, std::string_view text, bool sized, std::string& out) {
    const auto* const in = reinterpret_cast<const std::uint8_t*>(text.data());
    std::string coded(lzma_block_buffer_bound(text.size()) + LZMA_BLOCK_HEADER_SIZE_MAX, '\0');
    auto* const codedBytes = reinterpret_cast<std::uint8_t*>(coded.data());
    std::size_t size = 0;
    if (sized) {
        const lzma_ret status = lzma_block_buffer_encode(&block, nullptr, in, text.size(),
                                                         codedBytes, &size, coded.size());
        out.append(coded.data(), size);
        return status;
    }
    block.compressed_size = LZMA_VLI_UNKNOWN;
    block.uncompressed_size = LZMA_VLI_UNKNOWN;
    if (lzma_block_header_size(&block) != LZMA_OK ||
        lzma_block_header_encode(&block, codedBytes) != LZMA_OK)
        return LZMA_PROG_ERROR;
    size = block.header_size;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_block_encoder(&stream, &block) != LZMA_OK) return LZMA_PROG_ERROR;
    stream.next_in = in;
    stream.avail_in = text.size();
    stream.next_out = codedBytes + size;
    stream.avail_out = coded.size() - size;
    const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
    size = coded.size() - stream.avail_out;
    lzma_end(&stream);
    out.append(coded.data(), size);
    return status == LZMA_STREAM_END ? LZMA_OK : status;
}

void appendLittleEndian(std::string& bytes, std::uint64_t value, int width = 4) {
    // The lowest byte goes first: 0x04034b50 in 4 bytes becomes 50 4b 03 04. Bytes of the value
    // beyond width are dropped.
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

// An lzip member (format version 1): its header, the text as raw LZMA data with lzip's fixed
// coder settings and an end marker, then the CRC-32 and size of the text and the member's size.
std::string lzipMember(std::string_view text) {
    constexpr std::uint32_t kDictionaryLog = 20;  // 1 MiB, written as its base-2 logarithm
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 1)) throw std::runtime_error("lzma_lzma_preset failed");
    options.dict_size = std::uint32_t{1} << kDictionaryLog;
    // The lzip header has no place for lc, lp and pb, so a decoder assumes these values; others
    // would make the data unreadable.
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Room for text that grows when encoded; should the data still not fit, the encoder returns an
    // error and this throws.
    std::string data(text.size() + text.size() / 2 + 1024, '\0');
    std::size_t size = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
                               text.size(), reinterpret_cast<std::uint8_t*>(data.data()), &size,
                               data.size()) != LZMA_OK)
        throw std::runtime_error("lzma_raw_buffer_encode failed");
    data.resize(size);
    std::string member = "LZIP";
    member += '\x01';
    member += static_cast<char>(kDictionaryLog);
    member += data;
    appendLittleEndian(
        member, lzma_crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0));
    appendLittleEndian(member, text.size(), 8);
    // With 100 bytes of data the member has 6 + 100 + 4 + 8 = 118 bytes at this point, so 126 is
    // written.
    appendLittleEndian(member, member.size() + 8, 8);  // this field included
    return member;
}

std::string zstdFrame(std::string_view text, bool withSize = true) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    // Without the flag the frame header leaves out the text's size, and a reader learns it by
    // decompressing.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(context, frame.data(), frame.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2 failed");
    frame.resize(size);
    return frame;
}

// Each piece becomes a complete stream of its own and the streams are joined. What is left after
// the listed pieces is the last stream, even when empty: 10 bytes with {4, 3} give streams of 4, 3
// and 3, with {4, 6} streams of 4, 6 and 0. A piece larger than the rest is cut to it.
template <typename Compress>
std::string compressInPieces(std::string_view text, const std::vector<std::size_t>& pieces,
                             Compress compress) {
    std::string result;
    for (const std::size_t piece : pieces) {
        const std::size_t size = piece < text.size() ? piece : text.size();
        result += compress(text.substr(0, size));
        text.remove_prefix(size);
    }
    result += compress(text);
    return result;
}

// In a 32-bit size or offset field this says that the real value stands in the Zip64 fields.
constexpr std::uint32_t kAllOnes = 0xffffffff;

// What the local header, the central directory and the data descriptor say of one entry.
struct ZipRecord {
    std::string name;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint64_t compressedSize;
    std::uint64_t size;
    std::uint64_t headerOffset;
};

// Two 8-byte values make 16 bytes, three make 24. The uncompressed size comes first here, the
// reverse of the order in the headers. The offset goes into the directory's copy alone.
void appendZip64Extra(std::string& bytes, const ZipRecord& entry, bool withOffset) {
    appendLittleEndian(bytes, 0x0001, 2);
    appendLittleEndian(bytes, withOffset ? 24 : 16, 2);
    appendLittleEndian(bytes, entry.size, 8);
    appendLittleEndian(bytes, entry.compressedSize, 8);
    if (withOffset) appendLittleEndian(bytes, entry.headerOffset, 8);
}

// Version, flags, method, time and date, CRC and the two sizes: what both headers share.
void appendCommonFields(std::string& bytes, const ZipRecord& entry, ZipLayout layout,
                        bool inLocalHeader) {
    // A local header written with data descriptors holds zeros here, as the CRC and sizes follow
    // after the data; the directory header does not take this branch and still carries the CRC.
    const bool later = inLocalHeader && layout.dataDescriptors;
    appendLittleEndian(bytes, layout.zip64 ? 45 : 20, 2);
    appendLittleEndian(bytes, entry.flags, 2);
    appendLittleEndian(bytes, entry.method, 2);
    // A fixed time and date keep the archive's bytes the same in each run.
    appendLittleEndian(bytes, 0x6000, 2);
    appendLittleEndian(bytes, 0x5a21, 2);
    appendLittleEndian(bytes, later ? 0 : entry.crc);
    appendLittleEndian(bytes, later ? 0 : layout.zip64 ? kAllOnes : entry.compressedSize);
    appendLittleEndian(bytes, later ? 0 : layout.zip64 ? kAllOnes : entry.size);
}

void appendLocalHeader(std::string& bytes, const ZipRecord& entry, ZipLayout layout) {
    std::string extra;
    if (layout.zip64) appendZip64Extra(extra, entry, false);
    appendLittleEndian(bytes, 0x04034b50);
    appendCommonFields(bytes, entry, layout, true);
    appendLittleEndian(bytes, entry.name.size(), 2);
    appendLittleEndian(bytes, extra.size(), 2);
    bytes += entry.name + extra;
}

void appendDataDescriptor(std::string& bytes, const ZipRecord& entry, ZipLayout layout) {
    appendLittleEndian(bytes, 0x08074b50);
    appendLittleEndian(bytes, entry.crc);
    // Zip64 widens both sizes to 8 bytes; the descriptor has no extra field to put them in.
    appendLittleEndian(bytes, entry.compressedSize, layout.zip64 ? 8 : 4);
    appendLittleEndian(bytes, entry.size, layout.zip64 ? 8 : 4);
}

void appendDirectoryHeader(std::string& bytes, const ZipRecord& entry, ZipLayout layout) {
    std::string extra;
    if (layout.zip64) appendZip64Extra(extra, entry, true);
    appendLittleEndian(bytes, 0x02014b50);
    appendLittleEndian(bytes, 0x031e, 2);
    appendCommonFields(bytes, entry, layout, false);
    appendLittleEndian(bytes, entry.name.size(), 2);
    appendLittleEndian(bytes, extra.size(), 2);
    appendLittleEndian(bytes, 0, 2);  // comment
    appendLittleEndian(bytes, 0, 2);  // disk
    appendLittleEndian(bytes, 0, 2);  // internal attributes
    appendLittleEndian(bytes, 0x81a40000);
    appendLittleEndian(bytes, layout.zip64 ? kAllOnes : entry.headerOffset);
    bytes += entry.name + extra;
}

void appendZip64End(std::string& bytes, std::size_t entries, std::uint64_t directoryOffset,
                    std::uint64_t directorySize) {
    // Taken before the record is appended, because the locator that follows the record points back
    // to this offset.
    const std::uint64_t endOffset = bytes.size();
    appendLittleEndian(bytes, 0x06064b50);
    // The bytes of the record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    appendLittleEndian(bytes, 44, 8);
    appendLittleEndian(bytes, 45, 2);
    appendLittleEndian(bytes, 45, 2);
    appendLittleEndian(bytes, 0);
    appendLittleEndian(bytes, 0);
    appendLittleEndian(bytes, entries, 8);
    appendLittleEndian(bytes, entries, 8);
    appendLittleEndian(bytes, directorySize, 8);
    appendLittleEndian(bytes, directoryOffset, 8);
    appendLittleEndian(bytes, 0x07064b50);
    appendLittleEndian(bytes, 0);
    appendLittleEndian(bytes, endOffset, 8);
    appendLittleEndian(bytes, 1);
}

void appendEnd(std::string& bytes, std::size_t entries, std::uint64_t directoryOffset,
               std::uint64_t directorySize, bool zip64) {
    appendLittleEndian(bytes, 0x06054b50);
    appendLittleEndian(bytes, 0);
    // With Zip64 the counts, size and offset are filled with ones, which sends a reader to the
    // Zip64 record.
    appendLittleEndian(bytes, zip64 ? 0xffff : entries, 2);
    appendLittleEndian(bytes, zip64 ? 0xffff : entries, 2);
    appendLittleEndian(bytes, zip64 ? kAllOnes : directorySize);
    appendLittleEndian(bytes, zip64 ? kAllOnes : directoryOffset);
    appendLittleEndian(bytes, 0, 2);
}

}  // namespace

std::string gzipCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    return compressInPieces(text, pieces, gzipMember);
}

std::string zstdCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    // The lambda fills in zstdFrame's default argument, which is lost when the function is passed
    // by name.
    return compressInPieces(text, pieces, [](std::string_view piece) { return zstdFrame(piece); });
}

namespace {

// One BGZF member: a gzip member whose header's extra field "BC" holds its size less one.
std::string bgzfMember(std::string_view text) {
    const std::string data = deflated(text, -MAX_WBITS);
    std::string member = {'\x1f', '\x8b', '\x08', '\x04', 0,   0,   0, 0,
                          0,      '\xff', 6,      0,      'B', 'C', 2, 0};
    // 16 bytes of header so far, 2 for this field and 8 of trailer make 26, and the field holds
    // one less: 100 bytes of data give 125. Two bytes suffice for members of up to 65536 bytes, so
    // long texts have to be split before.
    appendLittleEndian(member, data.size() + 25, 2);
    member += data;
    appendLittleEndian(member, crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                     static_cast<uInt>(text.size())));
    appendLittleEndian(member, text.size());
    return member;
}

}  // namespace

// A member ends at the end of each piece and also after kBgzfMemberText bytes within a piece.
// Empty pieces are skipped, because an empty member marks the end of the file; an empty text gives
// that one member alone.
std::string bgzfCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    std::string file;
    const auto addPiece = [&](std::string_view piece) {
        do {
            const std::string_view part = piece.substr(0, kBgzfMemberText);
            file += bgzfMember(part);
            piece.remove_prefix(part.size());
        } while (!piece.empty());
    };
    for (const std::size_t size : pieces) {
        const std::size_t taken = std::min(size, text.size());
        if (taken > 0) addPiece(text.substr(0, taken));
        text.remove_prefix(taken);
    }
    if (!text.empty()) addPiece(text);
    return file + bgzfMember("");  // the end-of-file member bgzip writes
}

// The cuts are offsets from the start in ascending order, the result is sizes: {4, 10} gives {4,
// 6}. A cut below the one before would wrap around in the unsigned subtraction.
std::vector<std::size_t> piecesEndingAt(const std::vector<std::size_t>& cuts) {
    std::vector<std::size_t> pieces;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        pieces.push_back(cut - from);
        from = cut;
    }
    return pieces;
}

std::string bzip2Compress(std::string_view text, const std::vector<std::size_t>& pieces) {
    return bzip2CompressInBlocks(text, pieces, 9);
}

std::string bzip2CompressInBlocks(std::string_view text, const std::vector<std::size_t>& pieces,
                                  int blockSize) {
    return compressInPieces(text, pieces,
                            [&](std::string_view piece) { return bzip2Stream(piece, blockSize); });
}

std::string xzCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    return compressInPieces(text, pieces, xzStream);
}

std::string xzBlocksCompress(std::string_view text, const std::vector<std::size_t>& pieces,
                             const std::vector<bool>& sized) {
    lzma_stream_flags flags{};
    flags.check = LZMA_CHECK_CRC64;
    std::string stream(LZMA_STREAM_HEADER_SIZE, '\0');
    if (lzma_stream_header_encode(&flags, reinterpret_cast<std::uint8_t*>(stream.data())) !=
        LZMA_OK)
        throw std::runtime_error("lzma_stream_header_encode failed");
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 1)) throw std::runtime_error("lzma_lzma_preset failed");
    lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_index* index = lzma_index_init(nullptr);
    std::vector<std::size_t> sizes = pieces;
    std::size_t before = 0;
    for (const std::size_t piece : pieces)
        before += piece;
    sizes.push_back(text.size() > before ? text.size() - before : 0);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        lzma_block block{};
        block.check = flags.check;
        block.filters = filters;
        const std::size_t size = std::min(sizes[i], text.size());
        if (encodeBlock(block, text.substr(0, size), i >= sized.size() || sized[i], stream) !=
                LZMA_OK ||
            lzma_index_append(index, nullptr, lzma_block_unpadded_size(&block),
                              block.uncompressed_size) != LZMA_OK)
            throw std::runtime_error("xz block encoding failed");
        text.remove_prefix(size);
    }
    std::string tail(lzma_index_size(index) + LZMA_STREAM_HEADER_SIZE, '\0');
    std::size_t size = 0;
    flags.backward_size = lzma_index_size(index);
    const bool written =
        lzma_index_buffer_encode(index, reinterpret_cast<std::uint8_t*>(tail.data()), &size,
                                 tail.size()) == LZMA_OK &&
        lzma_stream_footer_encode(&flags, reinterpret_cast<std::uint8_t*>(tail.data()) + size) ==
            LZMA_OK;
    lzma_index_end(index, nullptr);
    if (!written) throw std::runtime_error("xz index encoding failed");
    return stream + tail;
}

std::string lzipCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    return compressInPieces(text, pieces, lzipMember);
}

// The archive is built front to back in one string, so its size at each step is the offset of what
// comes next. The records collected on the way are written again as the directory, which needs the
// offset of each local header.
std::string zipArchive(const std::vector<ZipFile>& files, ZipLayout layout,
                       std::vector<StoredRange>* stored) {
    std::string archive;
    std::vector<ZipRecord> records;
    for (const ZipFile& file : files) {
        const std::string data = file.deflated ? deflated(file.text, -MAX_WBITS) : file.text;
        // Taken over the text, not over the deflated data, so it is the same for both ways of
        // storing.
        const auto crc = static_cast<std::uint32_t>(
            crc32_z(0, reinterpret_cast<const Bytef*>(file.text.data()), file.text.size()));
        const ZipRecord entry{file.name,
                              static_cast<std::uint16_t>(layout.dataDescriptors ? 0x0008 : 0),
                              static_cast<std::uint16_t>(file.deflated ? 8 : 0),
                              crc,
                              data.size(),
                              file.text.size(),
                              archive.size()};
        appendLocalHeader(archive, entry, layout);
        // Noted after the local header, so the offset is that of the file's first data byte.
        if (stored != nullptr) stored->push_back({archive.size(), data.size()});
        archive += data;
        if (layout.dataDescriptors) appendDataDescriptor(archive, entry, layout);
        records.push_back(entry);
    }
    const std::uint64_t directoryOffset = archive.size();
    for (const ZipRecord& entry : records)
        appendDirectoryHeader(archive, entry, layout);
    const std::uint64_t directorySize = archive.size() - directoryOffset;
    // The Zip64 record and its locator stand before the plain end record, which has to close the
    // archive.
    if (layout.zip64) appendZip64End(archive, records.size(), directoryOffset, directorySize);
    appendEnd(archive, records.size(), directoryOffset, directorySize, layout.zip64);
    return archive;
}

std::string zipCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    std::vector<ZipFile> files;
    // compressInPieces is used for its cutting alone: the lambda collects each piece as a file,
    // numbered from part-1.pgn, and the empty strings it returns are discarded.
    compressInPieces(text, pieces, [&](std::string_view piece) {
        files.push_back({"part-" + std::to_string(files.size() + 1) + ".pgn", std::string(piece)});
        return std::string();
    });
    return zipArchive(files);
}

std::string zstdSkippableFrame(std::size_t size) {
    // An 8-byte header, then the content that a decoder passes over: a size of 3 gives 11 bytes.
    std::string frame;
    appendLittleEndian(frame, 0x184D2A50);
    appendLittleEndian(frame, static_cast<std::uint32_t>(size));
    frame.append(size, '\x5a');
    return frame;
}

std::string zstdFramesAt(std::string_view text, const std::vector<std::size_t>& cuts,
                         FrameLayout layout) {
    std::string result;
    std::size_t from = 0;
    // Counts up, so that successive skippable frames differ in length: 3, 4, 5 bytes of content
    // and so on.
    std::size_t skippableSize = 3;
    const auto addFrame = [&](std::string_view piece) {
        if (layout == FrameLayout::Pzstd) {
            // The frame is made first, because the skippable frame in front of it holds its
            // compressed size in 4 bytes. The size of the text is left out of the frame.
            const std::string frame = zstdFrame(piece, false);
            appendLittleEndian(result, 0x184D2A50);
            appendLittleEndian(result, 4);
            appendLittleEndian(result, static_cast<std::uint32_t>(frame.size()));
            result += frame;
            return;
        }
        if (layout == FrameLayout::SkippableBetween) result += zstdSkippableFrame(skippableSize++);
        result += zstdFrame(piece);
    };
    for (const std::size_t cut : cuts) {
        addFrame(text.substr(from, cut - from));
        from = cut;
    }
    addFrame(text.substr(from));
    // A last skippable frame without content, 8 bytes long, makes the file end on something other
    // than a data frame.
    if (layout == FrameLayout::SkippableBetween) result += zstdSkippableFrame(0);
    return result;
}

}  // namespace quorvane::testing
