// Builds FileIdentity values from the system's view of a file.
#include "os/FileIdentity.h"

#include <sys/stat.h>

namespace quorvane {

namespace {

FileIdentity identityFrom(const struct stat& status) {
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = static_cast<std::uint64_t>(status.st_size);
    identity.modifiedSeconds = status.st_mtim.tv_sec;
    identity.modifiedNanoseconds = status.st_mtim.tv_nsec;
    identity.isRegularFile = S_ISREG(status.st_mode);
    return identity;
}

}  // namespace

std::optional<FileIdentity> identityOf(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) return std::nullopt;
    return identityFrom(status);
}

std::optional<FileIdentity> identityOfDescriptor(int descriptor) {
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return std::nullopt;
    return identityFrom(status);
}

}  // namespace quorvane
