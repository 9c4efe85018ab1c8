// Reads a file that stays open from the load to the last copy.
#include "input/FileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/SystemCalls.h"

namespace quorvane {

namespace {

// Regular files and block devices can be read at any offset; anything else is read once.
bool canBeReadAgain(const struct stat& status) {
    return S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

}  // namespace

FileSource::FileSource(const std::string& name) {
    // Looked at before opening: opening a FIFO would wait for a writer that may never come.
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0 || !canBeReadAgain(status)) return;
    descriptor_ = openRetrying(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return;
    if (::fstat(descriptor_, &status) != 0 || !canBeReadAgain(status)) {
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    ::posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

FileSource::FileSource(int descriptor) : descriptor_(descriptor) {
    const off_t start = ::lseek(descriptor_, 0, SEEK_CUR);
    if (!quorvane::canBeReadAgain(descriptor_) || start < 0) {
        ::close(descriptor_);
        descriptor_ = -1;
        return;
    }
    start_ = static_cast<std::uint64_t>(start);
    ::posix_fadvise(descriptor_, start, 0, POSIX_FADV_SEQUENTIAL);
}

FileSource::~FileSource() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

ReadResult FileSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (descriptor_ < 0) return ReadResult::Error;
    return readSome(descriptor_, buffer, capacity, count);
}

ReadResult FileSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                              std::size_t& count) {
    count = 0;
    if (descriptor_ < 0) return ReadResult::Error;
    return readSomeAt(descriptor_, start_ + offset, buffer, capacity, count);
}

std::optional<FileIdentity> FileSource::identity() const {
    return identityOfDescriptor(descriptor_);
}

bool canBeReadAgain(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && canBeReadAgain(status);
}

}  // namespace quorvane
