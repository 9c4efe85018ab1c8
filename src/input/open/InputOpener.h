// The one place an input is opened and its kind chosen by its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

// How the bytes of an input are stored, told by their first bytes and not by the name: the
// kinds read here (the archives through libarchive), and the compressors whose files must be
// unpacked first.
enum class InputFormat {
    Plain,
    Gzip,
    Zstd,
    Zip,
    Bzip2,
    Xz,
    Lzip,
    Lzma,
    SevenZip,
    Rar,
    Tar,
    Lz4,
    Compress
};

// How many first bytes tell every kind apart (a tar archive says so at byte 257; only then is
// its whole 512-byte header read, for its checksum).
inline constexpr std::size_t kFormatSniffSize = 262;

// What looks like gzip (1f 8b), Zstandard (a frame or a skippable frame, see
// startsLikeZstd), a zip archive (PK 03 04, or PK 05 06
// when empty), bzip2 ("BZh", the block size, then a block or the end of the stream), xz
// (fd "7zXZ" 00), lzip ("LZIP" and version 0 or 1), the older .lzma of LZMA Utils (see
// startsLikeLzmaAlone), a 7z archive ("7z" bc af 27 1c), a rar archive ("Rar!" 1a 07), a
// tar archive ("ustar" at byte 257 of a 512-byte header whose checksum holds), lz4 (04 22 4d
// 18, or 02 21 4c 18 for its older frames) or compress (1f 9d, a .Z file); anything else is
// plain text.
InputFormat formatOf(const char* start, std::size_t size);

struct OpenedInput {
    // The input's text, or nothing when it could not be opened.
    std::unique_ptr<ByteSource> source;
    // Why it could not be opened, as the reader's diagnostic says it.
    std::string failure;
    // Or why it is not read at all (a compressor not read here, an archive with no PGN
    // file), as a message says it after the input's name.
    std::string refusal;
    // For a compressed input, counts its own (compressed) bytes as the reader takes them; it
    // belongs to `source`. For plain text, whose bytes are the reader's, nothing.
    const ProgressSource* inputBytes = nullptr;
    // The input's size, when it is known before it is read.
    std::optional<std::uint64_t> size;
    InputFormat format = InputFormat::Plain;
};

// What an input is opened for: its load, then the copies of the games chosen from it; its load
// and maybe a reading again, as a check's with no output, which reads again only a file its
// load stops in; or its load only, as a file of a collection is (opened afresh for the
// copies), whose decoded text is then not copied aside as it is read, since nothing reads it
// again. Unless opened for its load only, the text of a stream is copied aside (SpooledText),
// as it cannot be decoded again. Opened for the copies, so is the text a load decodes from the
// frames of a Zstandard file or the blocks of a bzip2 file (KeptFrameText), which the copies
// would otherwise decode again: where they may not come, writing all of it aside costs more
// than it saves.
enum class OpenedFor { LoadAndCopies, LoadAndMaybeAgain, LoadOnly };

// Opens the input called `name` ("-" is standard input) and reads it as its first bytes say.
// An input that cannot be read twice (a pipe, a FIFO, a terminal) is spooled to a
// temporary file in `spoolFolder`, so that the games chosen can be read again. Opening a
// FIFO waits for its writer, as any reader of one does.
OpenedInput openInput(const std::string& name, const std::string& spoolFolder = temporaryFolder(),
                      OpenedFor use = OpenedFor::LoadAndCopies);

}  // namespace quorvane
