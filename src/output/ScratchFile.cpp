#include "output/ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "input/ChunkBuffer.h"
#include "os/SystemCalls.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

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
    if (used_ > 0 && !failed_) {
        if (writeAllAt(descriptor_, size_, buffer_.get(), used_)) {
            size_ += used_;
        } else {
            failed_ = true;
        }
    }
    used_ = 0;
}

bool ScratchFile::finish() {
    if (isSound() && buffer_) flush();
    return isSound();
}

bool ScratchFile::copyTo(OutputFile& output) {
    if (!finish()) return false;
    std::uint64_t at = 0;
    while (at < size_) {
        std::size_t got = 0;
        if (readSomeAt(descriptor_, at, buffer_.get(), kChunkSize, got) != ReadResult::Data) {
            return false;
        }
        output.write(buffer_.get(), got);
        at += got;
    }
    return true;
}

}  // namespace quorvane
