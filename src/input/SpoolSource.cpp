// Spools a pipe or FIFO to an unlinked file so that its games can be copied later.
#include "input/SpoolSource.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "os/SystemCalls.h"
#include "os/Threads.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

namespace {

// Large enough that the look at the first bytes takes one read from the input.
constexpr std::size_t kLookAheadChunk = std::size_t{64} << 10;
constexpr std::size_t kSpoolChunk = std::size_t{1} << 20;

}  // namespace

SpoolSource::SpoolSource(int descriptor, std::string temporaryFolder)
    : input_(descriptor), spoolFailure_("Error writing temporary file in " + temporaryFolder) {
    // Only which file it is counts: its size is what has been spooled so far.
    if (const std::optional<FileIdentity> seen = identityOfDescriptor(input_)) {
        inputIdentity_ = FileIdentity{.device = seen->device, .inode = seen->inode};
    }
    spool_ = openUnlinkedFile(temporaryFolder);
    enlargePipeBuffer(input_);
}

SpoolSource::~SpoolSource() {
    if (takerIn_.joinable()) {
        stopTakingIn_ = true;
        {
            const std::lock_guard lock(wakeMutex_);
            if (wakeWrite_ >= 0) {
                const char wake = 0;
                [[maybe_unused]] const ssize_t woken = ::write(wakeWrite_, &wake, 1);
            }
        }
        takerIn_.join();
    }
    closeWakePipe();
    if (writer_.joinable()) {
        {
            const std::lock_guard lock(writeMutex_);
            stopWriting_ = true;
        }
        written_.notify_all();
        writer_.join();
    }
    if (input_ >= 0) ::close(input_);
    if (spool_ >= 0) ::close(spool_);
}

ReadResult SpoolSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    std::lock_guard lock(inputMutex_);
    if (takingIn_.load()) {
        const ReadResult result = readTakenIn(delivered_, buffer, capacity, count);
        delivered_ += count;
        return result;
    }
    const std::uint64_t received = received_.load();
    if (delivered_ < received) {
        // Bytes a positional read took from the input ahead of this read.
        if (!waitUntilSpooled(received)) return ReadResult::Error;
        const std::size_t ahead =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, received - delivered_));
        const ReadResult result = readSpool(delivered_, buffer, ahead, count);
        delivered_ += count;
        return result;
    }
    ReadResult result = readInput(buffer, capacity, count);
    // The end is the end once everything read is written down.
    if (result == ReadResult::End && !waitUntilSpooled(received)) result = ReadResult::Error;
    if (result != ReadResult::Data) return result;
    if (!append(buffer, count)) {
        count = 0;
        return ReadResult::Error;
    }
    delivered_ += count;
    return ReadResult::Data;
}

ReadResult SpoolSource::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                               std::size_t& count) {
    count = 0;
    if (takingIn_.load()) return readTakenIn(offset, buffer, capacity, count);
    if (offset >= received_.load()) {
        std::lock_guard lock(inputMutex_);
        std::unique_ptr<char[]> chunk;
        while (offset >= received_.load()) {
            if (!chunk) chunk = std::make_unique_for_overwrite<char[]>(kLookAheadChunk);
            std::size_t got = 0;
            const ReadResult result = readInput(chunk.get(), kLookAheadChunk, got);
            if (result != ReadResult::Data) return result;
            if (!append(chunk.get(), got)) return ReadResult::Error;
        }
    }
    if (offset >= spooled_.load() && !waitUntilSpooled(offset + 1)) return ReadResult::Error;
    const std::uint64_t spooled = spooled_.load();
    const auto available =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, spooled - offset));
    return readSpool(offset, buffer, available, count);
}

std::optional<FileIdentity> SpoolSource::identity() const {
    if (!inputIdentity_) return std::nullopt;
    FileIdentity identity = *inputIdentity_;
    identity.size = received_.load();
    return identity;
}

std::string SpoolSource::failureMessage() const {
    return spoolFailed_.load() ? spoolFailure_ : std::string();
}

ReadResult SpoolSource::readInput(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (spoolFailed_.load() || inputFailed_) return ReadResult::Error;
    if (inputEnded_) return ReadResult::End;
    const ReadResult result = readSome(input_, buffer, capacity, count);
    inputEnded_ = result == ReadResult::End;
    inputFailed_ = result == ReadResult::Error;
    return result;
}

bool SpoolSource::append(const char* data, std::size_t size) {
    if (!writerTried_) {
        writerTried_ = true;
        if (std::optional<std::thread> writer = startThread([this] { writeBehind(); })) {
            writer_ = std::move(*writer);
        }
    }
    if (!writer_.joinable()) {
        const std::uint64_t at = spooled_.load();
        if (!writeAllAt(spool_, at, data, size)) {
            spoolFailed_ = true;
            return false;
        }
        spooled_.store(at + size);
        received_.store(at + size);
        return true;
    }
    std::unique_lock lock(writeMutex_);
    written_.wait(lock,
                  [&] { return toWrite_.size() < kSpoolChunksBehind || spoolFailed_.load(); });
    if (spoolFailed_.load()) return false;
    Chunk chunk;
    if (!spareChunks_.empty() && spareChunks_.back().capacity >= size) {
        chunk = std::move(spareChunks_.back());
        spareChunks_.pop_back();
    } else {
        chunk.capacity = std::max(size, kSpoolChunk);
        chunk.bytes = std::make_unique_for_overwrite<char[]>(chunk.capacity);
    }
    std::memcpy(chunk.bytes.get(), data, size);
    chunk.size = size;
    toWrite_.push_back(std::move(chunk));
    received_.fetch_add(size);
    lock.unlock();
    written_.notify_all();
    return true;
}

void SpoolSource::writeBehind() {
    std::unique_lock lock(writeMutex_);
    for (;;) {
        written_.wait(lock, [&] { return stopWriting_ || !toWrite_.empty(); });
        if (stopWriting_) return;
        Chunk chunk = std::move(toWrite_.front());
        toWrite_.pop_front();
        lock.unlock();
        const std::uint64_t at = spooled_.load();
        const bool wrote = writeAllAt(spool_, at, chunk.bytes.get(), chunk.size);
        lock.lock();
        if (wrote) {
            spooled_.store(at + chunk.size);
        } else {
            spoolFailed_ = true;
            toWrite_.clear();
        }
        spareChunks_.push_back(std::move(chunk));
        written_.notify_all();
        if (!wrote) return;
    }
}

bool SpoolSource::waitUntilSpooled(std::uint64_t end) {
    if (spooled_.load() >= end) return true;
    std::unique_lock lock(writeMutex_);
    written_.wait(lock, [&] { return spooled_.load() >= end || spoolFailed_.load(); });
    return spooled_.load() >= end;
}

ReadResult SpoolSource::readSpool(std::uint64_t offset, char* buffer, std::size_t capacity,
                                  std::size_t& count) const {
    count = 0;
    if (capacity == 0) return ReadResult::End;
    return readSomeAt(spool_, offset, buffer, capacity, count);
}

bool SpoolSource::startTakingIn() {
    const std::lock_guard lock(inputMutex_);
    if (takingIn_.load()) return true;
    // What was read so far is spooled, or on its way: the thread reads on after it.
    if (!isOpen()) return false;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    std::optional<std::thread> takerIn = startThread([this] { takeIn(); });
    if (!takerIn) {
        closeWakePipe();
        return false;
    }
    takerIn_ = std::move(*takerIn);
    takingIn_ = true;
    return true;
}

void SpoolSource::interruptWaits(bool interrupted) {
    {
        const std::lock_guard lock(writeMutex_);
        waitsInterrupted_ = interrupted;
    }
    written_.notify_all();
}

// Reads the input to its end, or until the source goes. Nothing else reads it meanwhile.
// What it throws (memory that cannot be had) is thrown again by the reads that wait for the
// bytes it could not take in.
void SpoolSource::takeIn() {
    try {
        const auto chunk = std::make_unique_for_overwrite<char[]>(kSpoolChunk);
        while (waitForInput()) {
            std::size_t got = 0;
            const ReadResult result = readInput(chunk.get(), kSpoolChunk, got);
            if (result != ReadResult::Data || !append(chunk.get(), got)) break;
            // Where no writer thread could start, the bytes were written here.
            if (!writer_.joinable()) written_.notify_all();
        }
    } catch (...) {
        takeInThrown_ = std::current_exception();
    }
    // Before its readers learn that the input stopped: what they go on to open (the outputs)
    // can have these descriptors.
    closeWakePipe();
    inputStopped();
}

void SpoolSource::closeWakePipe() {
    const std::lock_guard lock(wakeMutex_);
    for (int* end : {&wakeRead_, &wakeWrite_}) {
        if (*end >= 0) ::close(*end);
        *end = -1;
    }
}

// Waits until the input has something to read (bytes, its end, an error); false when the
// source is going.
bool SpoolSource::waitForInput() {
    pollfd waits[2] = {{.fd = input_, .events = POLLIN, .revents = 0},
                       {.fd = wakeRead_, .events = POLLIN, .revents = 0}};
    for (;;) {
        if (stopTakingIn_.load()) return false;
        const int ready = ::poll(waits, 2, -1);
        if (stopTakingIn_.load()) return false;
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the read tells what is wrong
    }
}

// Readers waiting for bytes that will never come are told so. A read that failed counts as
// a failed input, as the front-to-back reader would have seen it.
void SpoolSource::inputStopped() {
    if (!inputEnded_.load() && !spoolFailed_.load()) inputFailed_ = true;
    { const std::lock_guard lock(writeMutex_); }
    written_.notify_all();
}

// A read of what an input taken in holds from `offset`, once it is written down or known
// never to come.
ReadResult SpoolSource::readTakenIn(std::uint64_t offset, char* buffer, std::size_t capacity,
                                    std::size_t& count) {
    count = 0;
    if (spooled_.load() <= offset) {
        std::unique_lock lock(writeMutex_);
        written_.wait(lock, [&] {
            const bool stopped = inputEnded_.load() || inputFailed_.load();
            return spooled_.load() > offset || spoolFailed_.load() || waitsInterrupted_ ||
                   (stopped && spooled_.load() == received_.load());
        });
        if (spooled_.load() <= offset) {
            if (inputFailed_.load() && takeInThrown_) std::rethrow_exception(takeInThrown_);
            if (spoolFailed_.load() || inputFailed_.load() || waitsInterrupted_)
                return ReadResult::Error;
            return ReadResult::End;
        }
    }
    const auto available =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, spooled_.load() - offset));
    return readSpool(offset, buffer, available, count);
}

}  // namespace quorvane
