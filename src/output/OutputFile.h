// OutputFile: one output, buffered, written beside the old one and renamed over it when whole.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "os/BackgroundCloser.h"
#include "os/TemporaryFile.h"
#include "output/BufferedWriter.h"

namespace quorvane {

// What an output collects before each write: large enough that writing costs few calls,
// small enough that the few outputs being written at once take little memory.
inline constexpr std::size_t kOutputBufferSize = std::size_t{256} << 10;

// One output file, buffered (kOutputBufferSize) and never left half-written where that can be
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
// Every write error is remembered, also those that only show when the data is flushed or the
// file closed.
class OutputFile {
  public:
    // How an output that cannot be written through a temporary file is opened.
    enum class Opening {
        InPlaceIfNeeded,
        // Not at all: the output stays closed and the file under its name untouched. For an
        // output written ahead of its turn, whose name may still be given to an earlier one.
        OnlyAsReplacement,
    };

    explicit OutputFile(const std::string& fileName, Opening opening = Opening::InPlaceIfNeeded);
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

    // Writes out what is buffered and, for a temporary file, sets the system writing it to
    // the disk, without waiting for that, so that `commit` has only the close and the rename
    // left to do; false once anything has failed. Another thread may write and complete the
    // file, as long as only one uses it at a time.
    bool complete();
    // Whether the output, written through a temporary file, has a name that still leads to
    // what it led to at the opening: the same file, with the attributes the temporary file
    // took from it, or still nothing. When it does not, the output must be opened again.
    bool findsTargetAsItWas() const;

    // Completes and closes the file and renames the temporary file over the output's name.
    // With a `closer`, a file that the rename replaces is let go by the closer's thread, which
    // frees its blocks while the caller goes on. True when every byte reached the file and it
    // stands under the output's name; on failure the temporary file is removed and the old output
    // is as it was.
    bool commit(BackgroundCloser* closer = nullptr);
    // Gives the output up: a temporary file is removed, leaving the old output as it was; an
    // output written in place keeps what was written to it.
    void abandon();
    // True once a write, flush, close or rename has failed.
    bool hasFailed() const { return failed_; }

  private:
    // What the output's name led to at the opening: the file the rename is to replace and
    // that file's status, or nothing there yet.
    struct Found {
        std::string target;
        std::optional<struct stat> existing;
    };

    static std::optional<Found> lookUp(const std::string& fileName);
    bool openReplacement(const struct stat& existing);
    void openInPlace(const std::string& fileName);
    void store(const char* data, std::size_t size);
    void flush();
    void startStoring();
    int holdReplaced() const;

    std::string fileName_;
    std::string target_;
    std::optional<Found> found_;
    std::optional<TemporaryFile> temporary_;
    int descriptor_ = -1;
    BufferedWriter buffered_{kOutputBufferSize};
    bool failed_ = false;
    bool completed_ = false;
    bool done_ = false;
};

}  // namespace quorvane
