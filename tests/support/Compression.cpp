// The gzip and Zstandard texts of the tests, written through zlib and libzstd.
#include "support/Compression.h"

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <stdexcept>

namespace quorvane::testing {

namespace {

std::string gzipMember(std::string_view text) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string member(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(member.data());
    stream.avail_out = static_cast<uInt>(member.size());
    const int status = deflate(&stream, Z_FINISH);
    member.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    return member;
}

std::string zstdFrame(std::string_view text, bool withSize = true) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, withSize ? 1 : 0);
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(context, frame.data(), frame.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2 failed");
    frame.resize(size);
    return frame;
}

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

void appendLittleEndian(std::string& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
}

}  // namespace

std::string gzipCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    return compressInPieces(text, pieces, gzipMember);
}

std::string zstdCompress(std::string_view text, const std::vector<std::size_t>& pieces) {
    return compressInPieces(text, pieces, [](std::string_view piece) { return zstdFrame(piece); });
}

std::string zstdSkippableFrame(std::size_t size) {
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
    std::size_t skippableSize = 3;
    const auto addFrame = [&](std::string_view piece) {
        if (layout == FrameLayout::Pzstd) {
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
    if (layout == FrameLayout::SkippableBetween) result += zstdSkippableFrame(0);
    return result;
}

}  // namespace quorvane::testing
