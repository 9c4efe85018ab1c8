/*
 * Keeps bytes in a file that has no name, so its space is freed once its descriptor is closed,
 * even when the process is killed. Writes gather in a buffer that is appended at `size_`; `copyTo`
 * flushes it, then reads the file back from the start through the same buffer.
 */
#include "io/ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/ChunkBuffer.h"

namespace quorvane {

int openUnlinkedFile(const std::string& folder) {
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor >= 0) return descriptor;
    // Not every file system supports O_TMPFILE; there a named file is made and loses its name at
    // once.
    std::string pattern = folder + "/quorvane-XXXXXX";
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named < 0) return -1;
    ::unlink(pattern.c_str());
    return named;
}

ScratchFile::ScratchFile(const std::string& folder) : descriptor_(openUnlinkedFile(folder)) {}

ScratchFile::~ScratchFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void ScratchFile::write(const char* data, std::size_t size) {
    if (!isSound()) return;
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kChunkSize);
    while (size > 0) {
        if (used_ == kChunkSize) flush();
        const std::size_t piece = size < kChunkSize - used_ ? size : kChunkSize - used_;
        std::memcpy(buffer_.get() + used_, data, piece);
        used_ += piece;
        data += piece;
        size -= piece;
    }
}

void ScratchFile::flush() {
    const char* data = buffer_.get();
    while (used_ > 0 && !failed_) {
        // `size_` counts only bytes already in the file. If 60 of 100 bytes are taken at offset 0,
        // the next call writes the other 40 at 60.
        const ssize_t written = ::pwrite(descriptor_, data, used_, static_cast<off_t>(size_));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed_ = true;
            break;
        }
        data += written;
        used_ -= static_cast<std::size_t>(written);
        size_ += static_cast<std::uint64_t>(written);
    }
    used_ = 0;
}

bool ScratchFile::finish() {
    // The buffer exists only after a first write.
    if (isSound() && buffer_) flush();
    return isSound();
}

bool ScratchFile::copyTo(OutputFile& output) {
    if (!finish()) return false;
    std::uint64_t at = 0;
    while (at < size_) {
        const ssize_t got = ::pread(descriptor_, buffer_.get(), kChunkSize, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        // An end of file before `size_` bytes counts as a failure too.
        if (got <= 0) return false;
        output.write(buffer_.get(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace quorvane
