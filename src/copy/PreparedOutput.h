// PreparedOutput: an output copied ahead of its turn into its temporary file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/GameSpan.h"
#include "input/ByteSource.h"
#include "os/WorkerPool.h"
#include "output/OutputFile.h"

namespace quorvane {

// How many outputs after the one being written may be written ahead of their turn.
inline constexpr std::size_t kOutputsAhead = 8;
// Outputs up to this size are written ahead: for them the small reads, the thread start and
// the rename cost more than the writing itself, and writing several at once hides that.
inline constexpr std::uint64_t kOutputAheadBytes = std::uint64_t{16} << 20;

// One output written ahead of its turn by a thread of its own: its chosen games are copied
// into a temporary file beside it, which is completed (see OutputFile::complete), and nothing
// more; the output takes its name only when its turn comes and the caller commits the file.
// Nothing shows of it before: an output that could only be written in place is not opened at
// all, and the temporary file is removed unless it is committed.
class PreparedOutput {
  public:
    // Opens the output's temporary file, on the calling thread, which keeps the list of
    // temporary files in one thread's hands.
    explicit PreparedOutput(const std::string& outputFile);
    // Waits for the writing thread.
    ~PreparedOutput();

    PreparedOutput(const PreparedOutput&) = delete;
    PreparedOutput& operator=(const PreparedOutput&) = delete;

    // Starts the copy, with up to `readers` threads reading (see copyGameRangesInParallel).
    // `input` must allow positional reads from several threads and outlive this; the runs
    // too.
    void start(ByteSource& input, std::span<const std::span<const GameSpan>> sortedRuns,
               std::size_t readers);
    // Waits until the copy has been written; true when it is whole and completed, so that the
    // file only needs its commit.
    bool waitUntilWritten();
    OutputFile& file() { return file_; }

  private:
    void write(ByteSource& input, std::span<const std::span<const GameSpan>> sortedRuns,
               std::size_t readers);

    OutputFile file_;
    bool written_ = false;
    // Its one thread, while the copy is on its way: last, so that it is waited for first.
    std::optional<WorkerPool> writer_;
};

}  // namespace quorvane
