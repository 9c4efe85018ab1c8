// Reads a file and rewrites it in place after the first bytes were read.
#include "support/RewritingSource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorvane::testing {

ReadResult RewritingSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = file_.read(buffer, std::min(capacity, pieceSize_), count);
    if (result == ReadResult::Data) rewriteOnce();
    return result;
}

ReadResult RewritingSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                   std::size_t& count) {
    const ReadResult result = file_.readAt(offset, buffer, std::min(capacity, pieceSize_), count);
    if (result == ReadResult::Data) rewriteOnce();
    return result;
}

// Written over the old bytes, then cut to the new length: a rewrite at one size never shows
// another size, not even for a moment. Written again until the modification time has moved,
// where the file system keeps coarse timestamps: within one tick no look at a file can see a
// rewrite.
void RewritingSource::rewriteOnce() {
    if (rewritten_) return;
    rewritten_ = true;
    const std::optional<FileIdentity> opened = file_.openedIdentity();
    ASSERT_TRUE(opened);
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    for (int attempt = 0; attempt < 200; ++attempt) {
        ASSERT_EQ(::pwrite(descriptor, replacement_.data(), replacement_.size(), 0),
                  static_cast<ssize_t>(replacement_.size()));
        ASSERT_EQ(::ftruncate(descriptor, static_cast<off_t>(replacement_.size())), 0);
        const std::optional<FileIdentity> now = file_.identity();
        if (now && (now->modifiedSeconds != opened->modifiedSeconds ||
                    now->modifiedNanoseconds != opened->modifiedNanoseconds)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(descriptor);
}

}  // namespace quorvane::testing
