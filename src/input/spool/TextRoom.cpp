// The room a copy of an input's decoded text may take in the temporary folder.
#include "input/spool/TextRoom.h"

#include <sys/statvfs.h>

namespace quorvane {

std::uint64_t roomForKeptText(int descriptor) {
    struct statvfs folder {};
    if (::fstatvfs(descriptor, &folder) != 0) return 0;
    return std::uint64_t{folder.f_bavail} * folder.f_frsize / 2;
}

}  // namespace quorvane
