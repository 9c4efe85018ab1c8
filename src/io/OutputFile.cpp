/*
 * Bytes gather in one chunk-sized buffer, which goes to the descriptor when more arrive after it
 * has filled, and at close. A write error sets `failed_` for good: later data is dropped, and the
 * loss shows in what `close` returns.
 */
#include "io/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/ChunkBuffer.h"

namespace quorvane {

OutputFile::OutputFile(const std::string& fileName) {
    descriptor_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) buffer_ = std::make_unique<char[]>(kChunkSize);
}

OutputFile::~OutputFile() {
    close();
}

void OutputFile::write(const char* data, std::size_t size) {
    while (size > 0) {
        if (used_ == kChunkSize) flush();
        const std::size_t room = kChunkSize - used_;
        const std::size_t piece = size < room ? size : room;
        std::memcpy(buffer_.get() + used_, data, piece);
        used_ += piece;
        data += piece;
        size -= piece;
    }
}

void OutputFile::flush() {
    const char* data = buffer_.get();
    std::size_t left = used_;
    while (left > 0 && !failed_) {
        const ssize_t written = ::write(descriptor_, data, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            failed_ = true;
        } else {
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    // Also after a failure: with the buffer still full, the loop in `write` would find no room and
    // never end.
    used_ = 0;
}

bool OutputFile::close() {
    if (descriptor_ < 0) return !failed_;
    flush();
    if (::close(descriptor_) != 0) failed_ = true;
    // Makes a second call, such as the destructor's, only repeat the result.
    descriptor_ = -1;
    return !failed_;
}

}  // namespace quorvane
