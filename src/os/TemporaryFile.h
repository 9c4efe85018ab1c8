// TemporaryFile: a file beside an output that takes its name on rename; the signal cleanup list.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace quorvane {

// Holds off SIGINT, SIGTERM and SIGHUP on the calling thread for a scope. The list of
// temporary files is changed only inside one, so that its handlers never see it half
// changed; a thread started inside one inherits the mask and never takes those signals, so
// they always reach a thread whose changes to the list they cannot interrupt halfway.
class TerminatingSignalBlock {
  public:
    TerminatingSignalBlock();
    ~TerminatingSignalBlock();
    TerminatingSignalBlock(const TerminatingSignalBlock&) = delete;
    TerminatingSignalBlock& operator=(const TerminatingSignalBlock&) = delete;

  private:
    sigset_t previous_;
};

// A new file created beside the file it is to replace, in the same folder so that the final
// rename stays on one file system, under the name ".<name>.quorvane-XXXXXX" (six random
// letters and digits). While it exists it is listed where the handlers installed by
// `removeOnTerminatingSignals` find it, so that SIGINT, SIGTERM or SIGHUP never leave one
// behind. SIGKILL cannot be caught: after it, a stale file of that name may remain.
class TemporaryFile {
  public:
    // Creates the file exclusively with `mode` (less the umask) beside `target`. On failure
    // `descriptor()` is negative and `error()` holds the errno of the last attempt.
    TemporaryFile(const std::string& target, mode_t mode);
    // Removes the file unless it was renamed.
    ~TemporaryFile();

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Open for writing until `closeDescriptor`.
    int descriptor() const { return descriptor_; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // Closes the descriptor; false when that close reports an error. Closing again does nothing.
    bool closeDescriptor();
    // Renames the file to `target`; afterwards it is no temporary file any more. On failure
    // the file is removed. The name stays listed up to the rename, so a signal on the way
    // can only find the file under one of its two names.
    bool renameTo(const std::string& target);
    // Closes and removes the file.
    void remove();

    // Installs the handlers of SIGINT, SIGTERM and SIGHUP that remove every temporary file
    // of the process and then end it as the signal would have. A program calls it once,
    // early in main; library code never changes a process's signal handling.
    static void removeOnTerminatingSignals();
    // The name a temporary file for `target` starts with: its folder, then "." and its name.
    static std::string namePrefixFor(std::string_view target);

  private:
    void unlist();

    std::string path_;
    int descriptor_ = -1;
    int error_ = 0;
    bool listed_ = false;
    // The handlers walk this list of live temporary files; it is only changed while the
    // three signals are blocked.
    TemporaryFile* previous_ = nullptr;
    TemporaryFile* next_ = nullptr;
    friend class TemporaryFileList;
};

}  // namespace quorvane
