// Retries reads, writes and opens that a signal interrupted.
#include "os/SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace quorvane {

namespace {

// Two loops carry the reads and writes: readRetrying repeats a call until it gives data, the end
// or an error other than EINTR, and writeRetrying goes on until all bytes are out or a write
// fails. The public functions hand them the system call as a lambda, where the positioned ones add
// their offset. Opening has its own loop, and enlargePipeBuffer asks for no more than the system's
// limit.
template <typename Call>
ReadResult readRetrying(Call call, std::size_t& count) {
    count = 0;
    for (;;) {
        const ssize_t got = call();
        if (got > 0) {
            count = static_cast<std::size_t>(got);
            return ReadResult::Data;
        }
        if (got == 0) return ReadResult::End;
        if (errno != EINTR) return ReadResult::Error;
    }
}

// `call(data, size, written)` writes from `data`, `written` bytes of the whole so far.
template <typename Call>
bool writeRetrying(const char* data, std::size_t size, Call call) {
    std::uint64_t written = 0;
    while (size > 0) {
        const ssize_t wrote = call(data, size, written);
        if (wrote < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, since repeating it might never end.
        if (wrote <= 0) return false;
        // With size 10 and a first write of 4, the next call gets data + 4, 6 bytes left and
        // written 4.
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
        written += static_cast<std::uint64_t>(wrote);
    }
    return true;
}

}  // namespace

ReadResult readSome(int descriptor, char* buffer, std::size_t capacity, std::size_t& count) {
    return readRetrying([&] { return ::read(descriptor, buffer, capacity); }, count);
}

ReadResult readSomeAt(int descriptor, std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) {
    return readRetrying(
        [&] { return ::pread(descriptor, buffer, capacity, static_cast<off_t>(offset)); }, count);
}

bool writeAll(int descriptor, const char* data, std::size_t size) {
    return writeRetrying(data, size, [&](const char* from, std::size_t left, std::uint64_t) {
        return ::write(descriptor, from, left);
    });
}

bool writeAllAt(int descriptor, std::uint64_t offset, const char* data, std::size_t size) {
    return writeRetrying(data, size, [&](const char* from, std::size_t left, std::uint64_t done) {
        // pwrite does not move the file's position, so each pass adds what is done: from offset
        // 100 with 4 written, the next goes to 104.
        return ::pwrite(descriptor, from, left, static_cast<off_t>(offset + done));
    });
}

int openRetrying(const char* path, int flags, unsigned mode) {
    for (;;) {
        const int descriptor = ::open(path, flags, static_cast<mode_t>(mode));
        if (descriptor >= 0 || errno != EINTR) return descriptor;
    }
}

namespace {

std::size_t largestPipeBuffer() {
    std::ifstream limit("/proc/sys/fs/pipe-max-size");
    std::size_t size = 0;
    // An unreadable limit or a zero falls back to kPipeBufferWanted, which then decides alone.
    return limit >> size && size > 0 ? size : kPipeBufferWanted;
}

}  // namespace

void enlargePipeBuffer(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    // At most 1 << 20 whatever the limit says, so the cast to int fits.
    const auto wanted = static_cast<int>(std::min(largestPipeBuffer(), kPipeBufferWanted));
    if (::fcntl(descriptor, F_GETPIPE_SZ) < wanted) ::fcntl(descriptor, F_SETPIPE_SZ, wanted);
}

}  // namespace quorvane
