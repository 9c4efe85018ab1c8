// Writes an output ahead of its turn on a thread of its own.
#include "copy/PreparedOutput.h"

#include <system_error>

#include "copy/ParallelGameCopy.h"
#include "os/Threads.h"

namespace quorvane {

PreparedOutput::PreparedOutput(const std::string& outputFile)
    : file_(outputFile, OutputFile::Opening::OnlyAsReplacement) {}

void PreparedOutput::start(ByteSource& input, std::span<const std::span<const GameSpan>> sortedRuns,
                           std::size_t readers) {
    if (!file_.isOpen() || writer_.joinable()) return;
    // The writer's thread is the only one to touch the file until it ends. Without a thread
    // the output is simply written in its turn.
    std::optional<std::thread> writer =
        startThread([this, &input, sortedRuns, readers] { write(input, sortedRuns, readers); });
    if (writer) writer_ = std::move(*writer);
}

PreparedOutput::~PreparedOutput() {
    if (writer_.joinable()) writer_.join();
}

void PreparedOutput::write(ByteSource& input, std::span<const std::span<const GameSpan>> sortedRuns,
                           std::size_t readers) {
    try {
        written_ =
            copyGameRangesInParallel(input, sortedRuns, file_, readers) == CopyResult::Copied &&
            file_.complete();
    } catch (...) {
        // Out of memory, say: the output is written again in its turn, where the failure is
        // reported as it would have been.
        written_ = false;
    }
}

bool PreparedOutput::waitUntilWritten() {
    if (writer_.joinable()) writer_.join();
    return written_;
}

}  // namespace quorvane
