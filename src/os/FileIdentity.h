// FileIdentity: which file a name or descriptor leads to, and the state it was in; its one builder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// What a source knows of the file behind it: enough to tell whether another name is the
// same file, and whether the file has been written to since it was last looked at.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool isRegularFile = false;

    bool isSameFileAs(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    bool isUnchangedFrom(const FileIdentity& other) const {
        return isSameFileAs(other) && size == other.size &&
               modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

// Whether both files are known and are one and the same.
inline bool areSameFile(const std::optional<FileIdentity>& a,
                        const std::optional<FileIdentity>& b) {
    return a && b && a->isSameFileAs(*b);
}

// The identity of the file `name` names now (links followed), or nothing if it cannot be
// looked at.
std::optional<FileIdentity> identityOf(const std::string& name);
// The identity of the file open as `descriptor`, or nothing if it cannot be looked at.
std::optional<FileIdentity> identityOfDescriptor(int descriptor);

}  // namespace quorvane
