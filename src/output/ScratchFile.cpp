// Writes, finishes and copies back a scratch file.
#include "output/ScratchFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "os/SystemCalls.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

ScratchFile::ScratchFile(const std::string& folder) : descriptor_(openUnlinkedFile(folder)) {}

ScratchFile::~ScratchFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void ScratchFile::write(const char* data, std::size_t size) {
    if (!isSound()) return;
    buffered_.write(data, size,
                    [this](const char* full, std::size_t count) { store(full, count); });
}

void ScratchFile::store(const char* data, std::size_t size) {
    if (failed_) return;
    // size_ counts only bytes stored in the file and is the offset of the next write. After a
    // first write of 100 KiB it is 65536; the other 36864 bytes stay buffered until more writes
    // overfill the buffer or finish runs.
    if (writeAllAt(descriptor_, size_, data, size)) {
        size_ += size;
    } else {
        failed_ = true;
    }
}

bool ScratchFile::finish() {
    if (isSound()) {
        buffered_.flush([this](const char* data, std::size_t count) { store(data, count); });
    }
    return isSound();
}

bool ScratchFile::copyTo(OutputFile& output) {
    if (!finish()) return false;
    // The write buffer is empty now: the bytes are read back through it.
    char* const space = buffered_.space();
    std::uint64_t at = 0;
    // When nothing was ever written, `space` is null, but size_ is then 0 and nothing is read.
    while (at < size_) {
        std::size_t got = 0;
        if (readSomeAt(descriptor_, at, space, buffered_.capacity(), got) != ReadResult::Data) {
            return false;
        }
        // A failure to write here does not make copyTo false; the output remembers it itself.
        output.write(space, got);
        at += got;
    }
    return true;
}

}  // namespace quorvane
