/*
 * Wraps one POSIX descriptor in which -1 stands for any failed open: the constructor reports
 * nothing itself, and the other methods test for a negative value first.
 */
#include "pgn/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quorvane {

InputFile::InputFile(const std::string& name) {
    descriptor_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return;
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(descriptor_);
        // Without this reset the destructor would close the same number again, by when it may
        // belong to another open file.
        descriptor_ = -1;
        return;
    }
    ::posix_fadvise(descriptor_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool InputFile::isSameFileAs(const std::string& otherName) const {
    struct stat mine {};
    struct stat other {};
    if (descriptor_ < 0 || ::fstat(descriptor_, &mine) != 0) return false;
    // A name that cannot be looked up, such as one not yet created, counts as a different file.
    if (::stat(otherName.c_str(), &other) != 0) return false;
    return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

InputFile::ReadResult InputFile::read(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (descriptor_ < 0) return ReadResult::Error;
    for (;;) {
        const ssize_t got = ::read(descriptor_, buffer, capacity);
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return ReadResult::Data;
        }
        // A `capacity` of 0 would also land here and pass for the end, so callers need room for at
        // least one byte.
        if (got == 0) return ReadResult::End;
        if (errno != EINTR) return ReadResult::Error;
    }
}

}  // namespace quorvane
