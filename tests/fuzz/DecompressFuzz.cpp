// The gzip and Zstandard sources on any text: compressed in pieces (members or frames), the
// text must come back whole, front to back and through positional reads; with one byte of the
// compressed data changed, or the data cut, neither way of reading may crash or give more than
// the damaged stream can hold, and where the damage goes unnoticed to the end both must agree
// on every byte they give.
//
// The first byte of the input chooses the format, where the pieces are cut and which byte is
// damaged; the rest is the text.
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "input/GzipSource.h"
#include "input/MemorySource.h"
#include "input/ZstdSource.h"

namespace {

using quorvane::ByteSource;
using quorvane::ReadResult;

// What a damaged stream may expand to before the test stops reading it.
constexpr std::size_t kMostRead = std::size_t{1} << 22;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "DecompressFuzz: %s\n", what);
    std::abort();
}

std::string gzipMember(std::string_view text) {
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        fail("deflateInit2");
    std::string member(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(member.data());
    stream.avail_out = static_cast<uInt>(member.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) fail("deflate");
    member.resize(stream.total_out);
    deflateEnd(&stream);
    return member;
}

std::string zstdFrame(std::string_view text) {
    std::string frame(ZSTD_compressBound(text.size()), '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    const std::size_t size =
        ZSTD_compress2(context, frame.data(), frame.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) fail("ZSTD_compress2");
    frame.resize(size);
    return frame;
}

struct Reading {
    std::string text;
    ReadResult last = ReadResult::Data;
};

Reading readFrontToBack(ByteSource& source, std::size_t capacity) {
    Reading reading;
    std::string buffer(capacity, '\0');
    while (reading.text.size() < kMostRead) {
        std::size_t count = 0;
        reading.last = source.read(buffer.data(), capacity, count);
        if (reading.last != ReadResult::Data) break;
        if (count == 0 || count > capacity) fail("a read gave Data with a wrong count");
        reading.text.append(buffer.data(), count);
    }
    return reading;
}

// The bytes of `expected` read back positionally in ranges of `step` bytes, forward, then a
// few from the start again.
void checkPositional(ByteSource& source, const std::string& expected, std::size_t step) {
    std::string buffer(step, '\0');
    const auto checkAt = [&](std::size_t offset) {
        std::size_t count = 0;
        const ReadResult result = source.readAt(offset, buffer.data(), step, count);
        if (result != ReadResult::Data) return;  // a damaged stream may stop anywhere
        if (count == 0 || count > step) fail("a positional read gave a wrong count");
        const std::size_t compared = std::min(count, expected.size() - offset);
        if (std::string_view(buffer.data(), compared) !=
            std::string_view(expected).substr(offset, compared)) {
            fail("a positional read disagrees with the front-to-back read");
        }
    };
    for (std::size_t offset = 0; offset < expected.size(); offset += step)
        checkAt(offset);
    for (std::size_t offset = 0; offset < expected.size() && offset < 3 * step; offset += step)
        checkAt(offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool useGzip = (choice & 1) != 0;
    const auto compress = useGzip ? gzipMember : zstdFrame;
    const std::size_t cut = text.size() * ((choice >> 1) & 3) / 4;
    std::string compressed = compress(text.substr(0, cut)) + compress(text.substr(cut));

    const bool damage = (choice & 0x80) != 0;
    if (damage) {
        const std::size_t at = (choice * 2654435761u + text.size()) % compressed.size();
        if ((choice & 0x40) != 0) {
            compressed.resize(at);
        } else {
            compressed[at] = static_cast<char>(compressed[at] ^ (1 + (choice & 0x3f)));
        }
    }
    const auto open = [&]() -> std::unique_ptr<ByteSource> {
        auto raw = std::make_unique<quorvane::MemorySource>(compressed);
        if (useGzip) return std::make_unique<quorvane::GzipSource>(std::move(raw));
        return std::make_unique<quorvane::ZstdSource>(std::move(raw));
    };

    const std::size_t capacity = 1 + (choice % 7) * 97;
    const auto source = open();
    const Reading front = readFrontToBack(*source, capacity);
    if (!damage && (front.last != ReadResult::End || front.text != text))
        fail("a sound stream did not give its text back");
    // Until a member's or frame's checksum is reached, a damaged stream decodes into bytes
    // that depend on how the decoder was called (zstd decodes a whole frame straight into a
    // large enough buffer); only a damaged stream that reads to its end without an error,
    // whose bytes both readings hand on as text, must read the same both ways.
    if (!damage || front.last == ReadResult::End)
        checkPositional(*source, front.text, capacity + 13);
    return 0;
}
