// Opens an input: a file, standard input or a pipe, plain or compressed.
#include "input/open/InputOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "input/FileSource.h"
#include "input/RandomAccessInput.h"
#include "input/ReadAheadSource.h"
#include "input/formats/DecompressingSource.h"
#include "input/formats/archive/ArchiveText.h"
#include "input/formats/bzip2/Bzip2Blocks.h"
#include "input/formats/bzip2/Bzip2Text.h"
#include "input/formats/gzip/GzipText.h"
#include "input/formats/xz/XzSource.h"
#include "input/formats/xz/XzText.h"
#include "input/formats/zip/ZipArchive.h"
#include "input/formats/zip/ZipSource.h"
#include "input/formats/zstd/ZstdFrames.h"
#include "input/formats/zstd/ZstdText.h"
#include "input/frames/FrameCodec.h"
#include "input/frames/KeptFrameText.h"
#include "input/spool/SpoolSource.h"
#include "input/spool/SpooledText.h"
#include "os/SystemCalls.h"

namespace quorvane {

namespace {

constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
constexpr unsigned char kZipMagic[] = {'P', 'K', 0x03, 0x04};
constexpr unsigned char kEmptyZipMagic[] = {'P', 'K', 0x05, 0x06};
constexpr unsigned char kXzMagic[] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
constexpr unsigned char kLz4Magic[] = {0x04, 0x22, 0x4d, 0x18};
constexpr unsigned char kLegacyLz4Magic[] = {0x02, 0x21, 0x4c, 0x18};
constexpr unsigned char kCompressMagic[] = {0x1f, 0x9d};
constexpr unsigned char kSevenZipMagic[] = {'7', 'z', 0xbc, 0xaf, 0x27, 0x1c};
constexpr unsigned char kRarMagic[] = {'R', 'a', 'r', '!', 0x1a, 0x07};
constexpr unsigned char kTarMagic[] = {'u', 's', 't', 'a', 'r'};
constexpr std::size_t kTarMagicOffset = 257;
constexpr std::size_t kTarChecksumOffset = 148;
constexpr std::size_t kTarChecksumSize = 8;
constexpr std::size_t kTarHeaderSize = 512;
// A file of frames serves this look from the first bytes it kept, without decoding again.
static_assert(kTarHeaderSize <= kKeptTextStart);
static_assert(kTarMagicOffset + sizeof kTarMagic == kFormatSniffSize);

template <std::size_t N>
bool startsWith(const char* start, std::size_t size, const unsigned char (&magic)[N]) {
    return size >= N && std::memcmp(start, magic, N) == 0;
}

// The checksum a tar header states: octal digits after optional spaces, ended by a NUL or a
// space; nothing when the field says something else.
std::optional<std::uint32_t> statedTarChecksum(const char* field) {
    std::size_t at = 0;
    while (at < kTarChecksumSize && field[at] == ' ')
        ++at;
    std::uint32_t sum = 0;
    std::size_t digits = 0;
    for (; at < kTarChecksumSize && field[at] >= '0' && field[at] <= '7'; ++at, ++digits)
        sum = sum * 8 + static_cast<std::uint32_t>(field[at] - '0');
    if (digits == 0 || at == kTarChecksumSize) return std::nullopt;
    for (; at < kTarChecksumSize; ++at)
        if (field[at] != '\0' && field[at] != ' ') return std::nullopt;
    return sum;
}

// The header's bytes summed with its checksum field read as spaces, as unsigned bytes (the
// standard) or as signed ones (what some old writers summed).
bool tarChecksumHolds(const char* header, std::uint32_t stated) {
    std::uint32_t unsignedSum = 0;
    std::int32_t signedSum = 0;
    for (std::size_t i = 0; i < kTarHeaderSize; ++i) {
        const bool inField = i >= kTarChecksumOffset && i < kTarChecksumOffset + kTarChecksumSize;
        const char byte = inField ? ' ' : header[i];
        unsignedSum += static_cast<unsigned char>(byte);
        signedSum += static_cast<signed char>(byte);
    }
    return stated == unsignedSum || static_cast<std::int32_t>(stated) == signedSum;
}

bool hasTarMagic(const char* start, std::size_t size) {
    return size > kTarMagicOffset &&
           startsWith(start + kTarMagicOffset, size - kTarMagicOffset, kTarMagic);
}

// "ustar" at byte 257 of a whole header whose checksum holds: text that merely has those five
// letters there (a player called Mustard) stays text.
bool isTar(const char* start, std::size_t size) {
    if (size < kTarHeaderSize || !hasTarMagic(start, size)) return false;
    const std::optional<std::uint32_t> stated = statedTarChecksum(start + kTarChecksumOffset);
    return stated && tarChecksumHolds(start, *stated);
}

// lzip's format versions: 0 (lzip 1.3 and older) and 1, both read by liblzma.
bool startsLikeLzip(const char* start, std::size_t size) {
    return size > sizeof kLzipMagic && std::memcmp(start, kLzipMagic, sizeof kLzipMagic) == 0 &&
           static_cast<unsigned char>(start[sizeof kLzipMagic]) <= 1;
}

// A .lzma file has no magic number. Its 13-byte header is the coder's properties byte (at
// most 224), a dictionary size that LZMA Utils writes as 2^n or 2^n + 2^(n-1), or as all ones,
// and the text's size (all ones when unknown, else under 256 GiB, a bound xz takes too);
// the compressed data that follows starts with a zero byte. Text cannot look like that: its
// dictionary size would hold zero bytes.
bool startsLikeLzmaAlone(const char* start, std::size_t size) {
    constexpr std::size_t kHeaderSize = 13;
    constexpr unsigned kMostProperties = (4 * 5 + 4) * 9 + 8;
    constexpr std::uint64_t kMostKnownSize = std::uint64_t{1} << 38;
    if (size <= kHeaderSize) return false;
    const auto byte = [&](std::size_t at) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(start[at]));
    };
    if (byte(0) > kMostProperties || byte(kHeaderSize) != 0) return false;
    std::uint32_t dictionary = 0;
    for (std::size_t i = 0; i < 4; ++i)
        dictionary |= static_cast<std::uint32_t>(byte(1 + i) << (8 * i));
    // 2^n + 2^(n-1) is 3 * 2^(n-1).
    const bool shaped = std::has_single_bit(dictionary) ||
                        (dictionary % 3 == 0 && std::has_single_bit(dictionary / 3));
    if (dictionary != UINT32_MAX && !shaped) return false;
    std::uint64_t textSize = 0;
    for (std::size_t i = 0; i < 8; ++i)
        textSize |= byte(5 + i) << (8 * i);
    return textSize == UINT64_MAX || textSize < kMostKnownSize;
}

OpenedInput refused(std::string refusal) {
    OpenedInput opened;
    opened.refusal = std::move(refusal);
    return opened;
}

// Why an input of `format` is not read, as a message says it after the input's name: a
// compressor not decoded here. Nothing for a kind that is read.
std::optional<std::string> refusalOf(InputFormat format) {
    const auto compressor = [](const char* kind) {
        return std::string("is compressed with ") + kind +
               ", which is not read here: unpack it first";
    };
    switch (format) {
        case InputFormat::Lz4:
            return compressor("lz4");
        case InputFormat::Compress:
            return compressor("compress (.Z)");
        default:
            return std::nullopt;
    }
}

OpenedInput cannotOpen(std::string message) {
    OpenedInput failed;
    failed.failure = std::move(message);
    return failed;
}

int openDescriptor(const std::string& name) {
    if (name == "-") return ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    return openRetrying(name.c_str(), O_RDONLY | O_CLOEXEC);
}

// A file's bytes from the descriptor's offset on: standard input may have been read in part.
std::uint64_t bytesFromOffset(int descriptor, const struct stat& status) {
    const off_t offset = ::lseek(descriptor, 0, SEEK_CUR);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const auto from = static_cast<std::uint64_t>(offset > 0 ? offset : 0);
    return size > from ? size - from : 0;
}

// Reads the first `wanted` bytes into `start`, which holds `size` of them already, without
// moving the source on; fewer at the input's end.
std::size_t readStart(ByteSource& source, char* start, std::size_t size, std::size_t wanted) {
    while (size < wanted) {
        std::size_t got = 0;
        if (source.readAt(size, start + size, wanted - size, got) != ReadResult::Data) break;
        size += got;
    }
    return size;
}

// The first bytes tell the kind. Only what has a tar archive's magic is read on to the end
// of a tar header, so that a slow pipe of text is not waited for longer than the other kinds
// need.
InputFormat sniff(ByteSource& source) {
    char start[kTarHeaderSize];
    std::size_t size = readStart(source, start, 0, kFormatSniffSize);
    if (hasTarMagic(start, size)) size = readStart(source, start, size, kTarHeaderSize);
    return formatOf(start, size);
}

// The decoded text of a compressed input, or nothing when `opened` says why not. What is
// counted as the input's own bytes are the compressed ones the decoder takes.
std::unique_ptr<ByteSource> decodedText(std::unique_ptr<ByteSource> raw, OpenedInput& opened) {
    std::vector<ZipEntry> entries;
    if (opened.format == InputFormat::Zip) {
        ZipArchive::Opening zip = ZipArchive::open(std::move(raw));
        if (!zip.archive) {
            opened.failure = std::move(zip.failure);
            opened.refusal = std::move(zip.refusal);
            return nullptr;
        }
        entries = zip.archive->entries();
        raw = std::move(zip.archive);
    }
    auto counted = std::make_unique<ProgressSource>(std::move(raw));
    opened.inputBytes = counted.get();
    switch (opened.format) {
        case InputFormat::Gzip:
            return gzipText(std::move(counted));
        case InputFormat::Zstd:
            return zstdText(std::move(counted));
        case InputFormat::Zip:
            return std::make_unique<ZipSource>(std::move(counted), entries);
        case InputFormat::Bzip2:
            return bzip2Text(std::move(counted));
        case InputFormat::Lzip:
            return std::make_unique<XzSource>(std::move(counted), LzmaContainer::Lzip);
        case InputFormat::Lzma:
            return std::make_unique<XzSource>(std::move(counted), LzmaContainer::LzmaAlone);
        default:
            return xzText(std::move(counted));
    }
}

// The archive kinds libarchive reads, by the name their messages give them.
const char* archiveKind(InputFormat format) {
    switch (format) {
        case InputFormat::SevenZip:
            return "7z";
        case InputFormat::Rar:
            return "rar";
        case InputFormat::Tar:
            return "tar";
        default:
            return nullptr;
    }
}

// The text of an archive's members, or nothing when `opened` says why not.
std::unique_ptr<ByteSource> archiveText(std::unique_ptr<ByteSource> stored, ArchiveLayout layout,
                                        const char* kind, OpenedInput& opened) {
    ArchiveText::Opening archive = ArchiveText::open(std::move(stored), layout, kind);
    opened.failure = std::move(archive.failure);
    opened.refusal = std::move(archive.refusal);
    return std::move(archive.text);
}

// A stored archive's bytes, counted as its reads take them: a 7z or rar archive is read at
// offsets, a tar archive front to back.
std::unique_ptr<ByteSource> storedArchiveText(std::unique_ptr<ByteSource> raw,
                                              OpenedInput& opened) {
    auto counted = std::make_unique<ProgressSource>(std::move(raw));
    const bool streamed = opened.format == InputFormat::Tar;
    counted->countPositionalReads(!streamed);
    opened.inputBytes = counted.get();
    return archiveText(std::move(counted),
                       streamed ? ArchiveLayout::Streamed : ArchiveLayout::Seekable,
                       archiveKind(opened.format), opened);
}

// Whether the text a load decodes from a file's frames is kept for the copies of the chosen
// games (KeptFrameText), rather than decoded again. bzip2 blocks decode at a few tens of MB/s a
// thread: ten outputs of a gigabyte file took 5.7 s kept, 8.4 s decoded again. Zstandard
// frames decode about as fast as their text is written to a file, so keeping it takes about
// the processor time the second decode would: on the gigabyte written by pzstd, ten outputs
// took 0.28 s kept, 0.35 s decoded again, on a machine with processors to spare (on one busy
// with other work, about as long or a little longer). xz blocks decode at about 140 MB/s a
// thread: ten outputs of 1,000 from a gigabyte file in 24 MiB blocks took 1.2 s kept, 2.1 s
// decoded again. Gzip members (BGZF) are not measured yet.
bool keepsFramesText(InputFormat format) {
    return format == InputFormat::Bzip2 || format == InputFormat::Zstd || format == InputFormat::Xz;
}

// A compressed tar archive (.tar.gz, .tar.zst) says what it is in its decoded text, looked at
// as the load would read it, through a positional read (the look must not change what a
// damaged input reports). That read decodes a whole chunk of a stream, the whole text of a
// small file: a stream is first looked at for a tar header's worth only, which shows the same
// first bytes, and looked at again as before only where they hold a tar's magic.
// `stream` is the stream that `text` reads, if it reads one.
bool decodesToTar(ByteSource& text, DecompressingSource* stream) {
    if (stream != nullptr) {
        char start[kTarHeaderSize];
        if (!hasTarMagic(start, stream->decodeStart(start, sizeof start))) return false;
    }
    return sniff(text) == InputFormat::Tar;
}

// A stream's text read ahead of its reader and, where the copies will read it again, copied
// aside as it is read.
std::unique_ptr<ByteSource> readAheadAndKept(std::unique_ptr<ByteSource> text,
                                             const std::string& spoolFolder, OpenedFor use) {
    auto ahead = std::make_unique<ReadAheadSource>(std::move(text));
    if (use == OpenedFor::LoadOnly) return ahead;
    return std::make_unique<SpooledText>(std::move(ahead), spoolFolder);
}

}  // namespace

InputFormat formatOf(const char* start, std::size_t size) {
    if (startsWith(start, size, kGzipMagic)) return InputFormat::Gzip;
    if (startsLikeZstd(start, size)) return InputFormat::Zstd;
    if (startsWith(start, size, kZipMagic) || startsWith(start, size, kEmptyZipMagic))
        return InputFormat::Zip;
    if (startsLikeBzip2(start, size)) return InputFormat::Bzip2;
    if (startsWith(start, size, kXzMagic)) return InputFormat::Xz;
    if (startsLikeLzip(start, size)) return InputFormat::Lzip;
    if (startsLikeLzmaAlone(start, size)) return InputFormat::Lzma;
    if (startsWith(start, size, kSevenZipMagic)) return InputFormat::SevenZip;
    if (startsWith(start, size, kRarMagic)) return InputFormat::Rar;
    if (isTar(start, size)) return InputFormat::Tar;
    if (startsWith(start, size, kLz4Magic) || startsWith(start, size, kLegacyLz4Magic))
        return InputFormat::Lz4;
    if (startsWith(start, size, kCompressMagic)) return InputFormat::Compress;
    return InputFormat::Plain;
}

OpenedInput openInput(const std::string& name, const std::string& spoolFolder, OpenedFor use) {
    const int descriptor = openDescriptor(name);
    if (descriptor < 0) return cannotOpen("Cannot open file");
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        return cannotOpen("Cannot open file");
    }

    OpenedInput opened;
    std::unique_ptr<ByteSource> raw;
    if (canBeReadAgain(descriptor)) {
        if (S_ISREG(status.st_mode)) opened.size = bytesFromOffset(descriptor, status);
        auto file = std::make_unique<FileSource>(descriptor);
        if (!file->isOpen()) return cannotOpen("Cannot open file");
        raw = std::move(file);
    } else {
        auto spool = std::make_unique<SpoolSource>(descriptor, spoolFolder);
        if (!spool->isOpen()) return cannotOpen(spool->spoolFailure());
        raw = std::move(spool);
    }

    // A plain file is handed over as it is: the loader may read it at several offsets at
    // once. A pipe is read ahead, so that taking it in overlaps the reading of its games.
    opened.format = sniff(*raw);
    if (opened.format == InputFormat::Plain) {
        if (readsAtInParallel(*raw))
            opened.source = std::move(raw);
        else
            opened.source = std::make_unique<ReadAheadSource>(std::move(raw));
        return opened;
    }
    if (std::optional<std::string> refusal = refusalOf(opened.format))
        return refused(std::move(*refusal));
    std::unique_ptr<ByteSource> text = archiveKind(opened.format) != nullptr
                                           ? storedArchiveText(std::move(raw), opened)
                                           : decodedText(std::move(raw), opened);
    if (!text) return opened;
    DecompressingSource* const stream = dynamic_cast<DecompressingSource*>(text.get());
    // A source read at any offset by several threads (a file of Zstandard frames) is not read
    // ahead: the parts of a load read it at once.
    // Any other is read ahead, and its text copied as it is read, so that the copies of the
    // chosen games do not decode it all again.
    if (readsAtInParallel(*text))
        opened.source = std::move(text);
    else
        opened.source = readAheadAndKept(std::move(text), spoolFolder, use);
    // A compressed tar archive (.tar.gz, .tar.zst): its members' text is read from the decoded
    // text, and read ahead and copied in its turn.
    if (archiveKind(opened.format) == nullptr && decodesToTar(*opened.source, stream)) {
        std::unique_ptr<ByteSource> members =
            archiveText(std::move(opened.source), ArchiveLayout::Streamed, "tar", opened);
        if (!members) return opened;
        opened.source = readAheadAndKept(std::move(members), spoolFolder, use);
    } else if (use == OpenedFor::LoadAndCopies && keepsFramesText(opened.format) &&
               opened.source->framed() != nullptr && readsAtInParallel(*opened.source)) {
        opened.source = std::make_unique<KeptFrameText>(std::move(opened.source), spoolFolder);
    }
    return opened;
}

}  // namespace quorvane
