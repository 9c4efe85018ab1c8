#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "io/TemporaryFile.h"

namespace quorvane {

// One output file, buffered in large chunks and never left half-written where that can be
// avoided. A regular file, or a name that does not exist yet, is written to a temporary file
// beside it (see TemporaryFile) that `commit` renames over the name, so the name shows the
// old file or the complete new one and nothing else, even after a crash or a kill. The
// replacing file keeps the permission bits, owner and group of the file it replaces.
//
// Written in place instead, emptied first, are: anything that is no regular file (a device
// such as /dev/null or /dev/full, a FIFO, a terminal), a regular file that is the process's
// standard output or error (as /dev/stdout may be), and an existing file beside which no
// temporary file may be created or whose owner a new file could not keep.
//
// Every write error is remembered, also those that only show when the data is flushed,
// synced or the file closed.
class OutputFile {
  public:
    explicit OutputFile(const std::string& fileName);
    // Abandons the output unless it was committed.
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the output could not be opened (a folder, a missing folder, no permission).
    bool isOpen() const { return descriptor_ >= 0; }
    bool writesInPlace() const { return !temporary_.has_value(); }
    // The temporary file's name, or an empty name when writing in place.
    std::string temporaryName() const;

    void write(const char* data, std::size_t size);

    // Flushes, syncs and closes the file and renames the temporary file over the output's
    // name. True when every byte reached the file and it stands under the output's name; on
    // failure the temporary file is removed and the old output is as it was.
    bool commit();
    // Gives the output up: a temporary file is removed, leaving the old output as it was; an
    // output written in place keeps what was written to it.
    void abandon();
    // True once a write, flush, sync, close or rename has failed.
    bool hasFailed() const { return failed_; }

  private:
    bool openReplacement(const struct stat& existing);
    void openInPlace(const std::string& fileName);
    void flush();

    std::string target_;
    std::optional<TemporaryFile> temporary_;
    int descriptor_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    bool done_ = false;
};

}  // namespace quorvane
