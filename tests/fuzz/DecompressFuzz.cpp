// The gzip, Zstandard, bzip2, xz, lzip and zip sources on any text: compressed in two pieces
// (members, frames, streams or entries), the text must come back whole, front to back and
// through positional reads; with one byte of the compressed data changed, or the data cut,
// neither way of reading may crash or give more than the damaged stream can hold, and where
// the damage goes unnoticed to the end both must agree on every byte they give. Where the
// format makes it certain that the damage is seen (a cut anywhere but between two pieces; a
// changed checksum, magic number or byte under a checksum that covers all of it; the header
// and footer of an xz stream; an lzip member's magic, since a second member whose magic is
// damaged is not taken for the data lzip lets follow the last member, and its trailer), the
// reading must end in an error, never in a quiet end. An xz stream or lzip member checks what
// it decodes, not the bytes it was decoded from: a change anywhere else in it (the literal
// coder's settings, the range coder's first bytes) may decode to the same text, and then
// must, since anything else is caught by the check. gzip members and deflated zip entries are
// inflated by ISA-L and xz blocks that hold their sizes decoded on several threads; each
// gives, sound or damaged, what zlib and the one-thread decoder give and ends as they do. Only
// where xz damage is found does the text before it differ in length: liblzma finds it sooner or
// later with the room it is given to decode into (the one-thread decoder too, with reads of another
// size), and a thread decodes a whole block into its own buffer; what each gives is then the start
// of the other.
//
// The first byte of the input chooses the format and where the pieces are cut, the second
// whether and where the data is damaged and the size of the reads (short, or one of a
// mebibyte); the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/MemorySource.h"
#include "input/formats/bzip2/Bzip2Source.h"
#include "input/formats/gzip/GzipSource.h"
#include "input/formats/xz/XzSource.h"
#include "input/formats/zip/ZipArchive.h"
#include "input/formats/zip/ZipSource.h"
#include "input/formats/zstd/ZstdSource.h"
#include "support/Compression.h"

namespace {

using quorvane::ByteSource;
using quorvane::ReadResult;

// A read long enough for ISA-L to inflate straight into it.
constexpr std::size_t kLongRead = std::size_t{1} << 20;
// What a damaged stream may expand to before the test stops reading it.
constexpr std::size_t kMostRead = std::size_t{1} << 22;
// A gzip member ends in its CRC-32 and size; a Zstandard frame, as written here, in its
// checksum.
constexpr std::size_t kGzipTrailer = 8;
constexpr std::size_t kZstdChecksum = 4;
// A bzip2 stream's bytes that are always checked: "BZh", then the first block's magic and
// CRC (or, for an empty stream, the end-of-stream magic and CRC). The block size digit is not
// (a larger one decodes the same), nor is all of the block (the code lengths of a Huffman
// table that no selector names are read and never used).
constexpr std::size_t kBzip2Magic = 3;
constexpr std::size_t kBzip2FirstBlock = 4;
constexpr std::size_t kBzip2BlockCrcEnd = 14;
// An xz stream's header (magic, flags and their CRC-32) and footer (CRC-32, index size, flags
// and magic) are as long.
constexpr std::size_t kXzHeaderOrFooter = 12;
// An lzip member begins with its magic and ends in the CRC-32 and size of its text and its own
// size. Its version and dictionary size are not checked (an older version or a larger
// dictionary may decode the same), and like an xz stream it checks the text it decodes, not
// the coded bytes.
constexpr std::size_t kLzipMagic = 4;
constexpr std::size_t kLzipTrailer = 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "DecompressFuzz: %s\n", what);
    std::abort();
}

struct Range {
    std::size_t from;
    std::size_t to;
};

// The compressed bytes with where a changed byte must be noticed, and where the first piece
// ends (a cut there leaves a sound, shorter stream).
struct Compressed {
    std::string bytes;
    std::vector<Range> checked;
    std::size_t boundary = 0;
    // A zip archive is read from its end, and a cut one may end in what the text of a stored
    // entry makes look like an end record: only the streams must fail wherever they are cut.
    bool cutsAreSeen = true;
};

// The checked ranges of one piece, in the piece's own offsets.
using CheckedRanges = std::function<std::vector<Range>(const std::string& piece)>;

struct Format {
    std::function<std::string(std::string_view)> compress;
    CheckedRanges checked;
    std::function<std::unique_ptr<ByteSource>(std::unique_ptr<ByteSource>)> open;
    // Whether a change that goes unnoticed to the end must leave the text whole.
    bool checksItsText = false;
};

template <typename Source>
std::unique_ptr<ByteSource> openStream(std::unique_ptr<ByteSource> raw) {
    return std::make_unique<Source>(std::move(raw));
}

std::vector<Range> lastBytes(const std::string& piece, std::size_t size) {
    return {{piece.size() - size, piece.size()}};
}

std::vector<Range> bzip2Checked(const std::string&) {
    return {{0, kBzip2Magic}, {kBzip2FirstBlock, kBzip2BlockCrcEnd}};
}

const Format kFormats[] = {
    {[](std::string_view text) { return quorvane::testing::gzipCompress(text); },
     [](const std::string& piece) { return lastBytes(piece, kGzipTrailer); },
     openStream<quorvane::GzipSource>},
    {[](std::string_view text) { return quorvane::testing::zstdCompress(text); },
     [](const std::string& piece) { return lastBytes(piece, kZstdChecksum); },
     openStream<quorvane::ZstdSource>},
    {[](std::string_view text) { return quorvane::testing::bzip2Compress(text); }, bzip2Checked,
     openStream<quorvane::Bzip2Source>},
    // Blocks that hold their sizes, decoded on several threads.
    {[](std::string_view text) {
         return quorvane::testing::xzBlocksCompress(text, {text.size() / 2});
     },
     [](const std::string& piece) {
         return std::vector<Range>{{0, kXzHeaderOrFooter},
                                   {piece.size() - kXzHeaderOrFooter, piece.size()}};
     },
     openStream<quorvane::XzSource>, true},
    {[](std::string_view text) { return quorvane::testing::lzipCompress(text); },
     [](const std::string& piece) {
         return std::vector<Range>{{0, kLzipMagic}, {piece.size() - kLzipTrailer, piece.size()}};
     },
     [](std::unique_ptr<ByteSource> raw) -> std::unique_ptr<ByteSource> {
         return std::make_unique<quorvane::XzSource>(std::move(raw), quorvane::LzmaContainer::Lzip);
     },
     true},
};

// Two stream pieces one after the other.
Compressed inPieces(const Format& format, std::string_view first, std::string_view second) {
    Compressed compressed;
    for (const std::string_view text : {first, second}) {
        const std::string piece = format.compress(text);
        for (const Range range : format.checked(piece)) {
            compressed.checked.push_back(
                {compressed.bytes.size() + range.from, compressed.bytes.size() + range.to});
        }
        compressed.bytes += piece;
        if (compressed.boundary == 0) compressed.boundary = compressed.bytes.size();
    }
    return compressed;
}

// A stored entry, whose bytes the CRC-32 covers, and a deflated one.
Compressed zipped(std::string_view first, std::string_view second) {
    Compressed compressed;
    std::vector<quorvane::testing::StoredRange> stored;
    compressed.bytes = quorvane::testing::zipArchive(
        {{"a.pgn", std::string(first), false}, {"b.pgn", std::string(second), true}}, {}, &stored);
    compressed.checked.push_back({stored[0].offset, stored[0].offset + stored[0].size});
    compressed.cutsAreSeen = false;
    return compressed;
}

// An archive whose directory cannot be read is a read error from the start.
std::unique_ptr<ByteSource> openZip(std::unique_ptr<ByteSource> raw,
                                    quorvane::Inflater inflater = quorvane::Inflater::Isal) {
    quorvane::ZipArchive::Opening zip = quorvane::ZipArchive::open(std::move(raw));
    if (!zip.archive) return nullptr;
    const std::vector<quorvane::ZipEntry> entries = zip.archive->entries();
    return std::make_unique<quorvane::ZipSource>(std::move(zip.archive), entries, inflater);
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

// The formats whose source decodes faster than the exact path it replaces: gzip and zip with
// ISA-L against zlib, xz blocks on several threads against one.
constexpr std::size_t kGzipKind = 0;
constexpr std::size_t kXzKind = 3;
constexpr std::size_t kZipKind = std::size(kFormats);

std::unique_ptr<ByteSource> exactSource(std::size_t kind, std::string_view bytes) {
    auto raw = std::make_unique<quorvane::MemorySource>(bytes);
    if (kind == kGzipKind)
        return std::make_unique<quorvane::GzipSource>(std::move(raw), quorvane::Inflater::Zlib);
    if (kind == kXzKind)
        return std::make_unique<quorvane::XzSource>(std::move(raw), quorvane::LzmaContainer::Xz, 1);
    if (kind == kZipKind) return openZip(std::move(raw), quorvane::Inflater::Zlib);
    return nullptr;
}

bool oneStartsTheOther(std::string_view first, std::string_view second) {
    const std::size_t common = std::min(first.size(), second.size());
    return first.substr(0, common) == second.substr(0, common);
}

bool isChecked(const Compressed& compressed, std::size_t at) {
    return std::any_of(compressed.checked.begin(), compressed.checked.end(),
                       [&](const Range& range) { return at >= range.from && at < range.to; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t shape = data[0];
    const std::uint8_t damage = data[1];
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    constexpr std::size_t kKinds = std::size(kFormats) + 1;
    const std::size_t kind = shape % kKinds;
    const bool isZip = kind == kZipKind;
    const std::size_t cut = text.size() * (shape / kKinds % 4) / 4;
    Compressed compressed = isZip ? zipped(text.substr(0, cut), text.substr(cut))
                                  : inPieces(kFormats[kind], text.substr(0, cut), text.substr(cut));

    const bool damaged = (damage & 0x80) != 0;
    bool mustFail = false;
    bool changed = false;  // a byte changed, rather than the data cut
    if (damaged) {
        const std::size_t at = (damage * 2654435761u + text.size()) % compressed.bytes.size();
        if ((damage & 0x40) != 0) {
            compressed.bytes.resize(at);
            mustFail = compressed.cutsAreSeen && at != compressed.boundary;
        } else {
            compressed.bytes[at] = static_cast<char>(compressed.bytes[at] ^ (1 + (damage & 0x3f)));
            changed = true;
            mustFail = isChecked(compressed, at);
        }
    }
    auto raw = std::make_unique<quorvane::MemorySource>(compressed.bytes);
    const auto source = isZip ? openZip(std::move(raw)) : kFormats[kind].open(std::move(raw));
    if (!source) {
        if (!damaged) fail("a sound archive could not be opened");
        return 0;
    }

    // Mostly short reads; a long one lets ISA-L inflate in place.
    const std::size_t capacity = damage % 7 == 6 ? kLongRead : 1 + (damage % 7) * 97;
    const Reading front = readFrontToBack(*source, capacity);
    if (!damaged && (front.last != ReadResult::End || front.text != text))
        fail("a sound stream did not give its text back");
    if (mustFail && front.last == ReadResult::End) fail("a damaged stream ended quietly");
    if (changed && !isZip && kFormats[kind].checksItsText && front.last == ReadResult::End &&
        front.text != text)
        fail("a damaged stream ended quietly with another text");
    // Until a member's or frame's checksum is reached, a damaged stream decodes into bytes
    // that depend on how the decoder was called (zstd decodes a whole frame straight into a
    // large enough buffer); only a damaged stream that reads to its end without an error,
    // whose bytes both readings hand on as text, must read the same both ways.
    if (!damaged || front.last == ReadResult::End)
        checkPositional(*source, front.text, capacity + 13);
    // Sound or damaged, the faster decoder gives what the exact one gives, and ends as it does.
    if (const auto exact = exactSource(kind, compressed.bytes)) {
        const Reading reference = readFrontToBack(*exact, capacity);
        if (reference.last != front.last) fail("the faster decoder ends unlike the exact one");
        const bool foundXzDamage = kind == kXzKind && front.last == ReadResult::Error;
        if (foundXzDamage ? !oneStartsTheOther(reference.text, front.text)
                          : reference.text != front.text) {
            fail("the faster decoder disagrees with the exact one");
        }
    }
    return 0;
}
