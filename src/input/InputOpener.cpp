// Opens an input: a file, standard input or a pipe, plain or compressed.
#include "input/InputOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "input/FileSource.h"
#include "input/GzipSource.h"
#include "input/ReadAheadSource.h"
#include "input/ZstdFrames.h"
#include "input/ZstdText.h"
#include "os/SystemCalls.h"

namespace quorvane {

namespace {

constexpr unsigned char kGzipMagic[] = {0x1f, 0x8b};
// A Zstandard frame's magic or a skippable frame's.
constexpr std::size_t kLongestMagic = 4;

template <std::size_t N>
bool startsWith(const char* start, std::size_t size, const unsigned char (&magic)[N]) {
    return size >= N && std::memcmp(start, magic, N) == 0;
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

// The first bytes, read without moving the source on.
InputFormat sniff(ByteSource& source) {
    char start[kLongestMagic];
    std::size_t size = 0;
    while (size < kLongestMagic) {
        std::size_t got = 0;
        if (source.readAt(size, start + size, kLongestMagic - size, got) != ReadResult::Data) break;
        size += got;
    }
    return formatOf(start, size);
}

}  // namespace

InputFormat formatOf(const char* start, std::size_t size) {
    if (startsWith(start, size, kGzipMagic)) return InputFormat::Gzip;
    if (startsLikeZstd(start, size)) return InputFormat::Zstd;
    return InputFormat::Plain;
}

OpenedInput openInput(const std::string& name, const std::string& spoolFolder) {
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
        if (raw->readsAtInParallel())
            opened.source = std::move(raw);
        else
            opened.source = std::make_unique<ReadAheadSource>(std::move(raw));
        return opened;
    }
    auto counted = std::make_unique<ProgressSource>(std::move(raw));
    opened.inputBytes = counted.get();
    if (opened.format == InputFormat::Gzip)
        opened.source =
            std::make_unique<ReadAheadSource>(std::make_unique<GzipSource>(std::move(counted)));
    else
        opened.source = zstdText(std::move(counted));
    return opened;
}

}  // namespace quorvane
