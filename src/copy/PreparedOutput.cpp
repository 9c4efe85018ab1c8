// Writes an output ahead of its turn on a thread of its own.
#include "copy/PreparedOutput.h"

#include "copy/ParallelGameCopy.h"

namespace quorvane {

PreparedOutput::PreparedOutput(const std::string& outputFile)
    : file_(outputFile, OutputFile::Opening::OnlyAsReplacement) {}

void PreparedOutput::start(ByteSource& input, std::span<const std::span<const GameSpan>> sortedRuns,
                           std::size_t readers) {
    if (!file_.isOpen() || writer_) return;
    // The writer's thread is the only one to touch the file until it ends. Without a thread
    // the output is simply written in its turn.
    writer_.emplace(1);
    if (writer_->threadCount() == 0) {
        writer_.reset();
        return;
    }
    writer_->submit([this, &input, sortedRuns, readers] { write(input, sortedRuns, readers); });
}

PreparedOutput::~PreparedOutput() {
    writer_.reset();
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
    writer_.reset();  // write throws nothing
    return written_;
}

}  // namespace quorvane
