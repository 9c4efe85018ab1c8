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
    // The change time moves with every write, every change of the attributes and every
    // rename, and no program can set it back: a rewrite that restores the modification time
    // still shows.
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;
    // Removing the file, or renaming another over its name, changes its link count and with
    // it the change time, though not one byte of it: then the change time tells nothing.
    std::uint64_t links = 0;
    bool isRegularFile = false;
    // Not compared: a folder is never read as an input, only listed.
    bool isFolder = false;

    bool isSameFileAs(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    // Only a regular file has a state to compare: the size of anything else (a pipe being
    // spooled, a device) is what has been read of it, and its times move as it is written
    // to for the reader.
    bool isUnchangedFrom(const FileIdentity& other) const {
        if (!isSameFileAs(other) || isRegularFile != other.isRegularFile) return false;
        if (!isRegularFile) return true;
        const bool sameChangeTime = changedSeconds == other.changedSeconds &&
                                    changedNanoseconds == other.changedNanoseconds;
        return size == other.size && modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds &&
               (sameChangeTime || links != other.links);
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
// The identity of the file open as `descriptor`, or nothing if it cannot be looked at. The
// size of a regular file counts from byte `start` (a descriptor whose offset had moved
// before it was taken over).
std::optional<FileIdentity> identityOfDescriptor(int descriptor, std::uint64_t start = 0);

}  // namespace quorvane
