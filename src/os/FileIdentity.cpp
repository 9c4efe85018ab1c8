// Builds FileIdentity values from the system's view of a file.
#include "os/FileIdentity.h"

#include <sys/stat.h>

namespace quorvane {

namespace {

FileIdentity identityFrom(const struct stat& status, std::uint64_t start = 0) {
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    identity.size = size > start ? size - start : 0;
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    identity.changedSeconds = status.st_ctim.tv_sec;
    identity.changedNanoseconds = status.st_ctim.tv_nsec;
    identity.links = static_cast<std::uint64_t>(status.st_nlink);
    identity.isRegularFile = S_ISREG(status.st_mode);
    identity.isFolder = S_ISDIR(status.st_mode);
    return identity;
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    return identityFrom(status);
}

std::optional<FileIdentity> identityOfDescriptor(int descriptor, std::uint64_t start) {
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return std::nullopt;
    return identityFrom(status, start);
}

}  // namespace quorvane
