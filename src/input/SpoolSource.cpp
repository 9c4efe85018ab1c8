// Spools a pipe or FIFO to an unlinked file so that its games can be copied later.
#include "input/SpoolSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "os/SystemCalls.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

namespace {

// Large enough that the look at the first bytes takes one read from the input.
constexpr std::size_t kLookAheadChunk = std::size_t{64} << 10;

}  // namespace

SpoolSource::SpoolSource(int descriptor, std::string temporaryFolder)
    : input_(descriptor), spoolFailure_("Error writing temporary file in " + temporaryFolder) {
    // Only which file it is counts: its size is what has been spooled so far.
    if (const std::optional<FileIdentity> seen = identityOfDescriptor(input_)) {
        inputIdentity_ = FileIdentity{.device = seen->device, .inode = seen->inode};
    }
    spool_ = openUnlinkedFile(temporaryFolder);
}

SpoolSource::~SpoolSource() {
    if (input_ >= 0) ::close(input_);
    if (spool_ >= 0) ::close(spool_);
}

ReadResult SpoolSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    std::lock_guard lock(inputMutex_);
    const std::uint64_t spooled = spooled_.load();
    if (delivered_ < spooled) {
        // Bytes a positional read took from the input ahead of this read.
        const std::size_t ahead =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity, spooled - delivered_));
        const ReadResult result = readSpool(delivered_, buffer, ahead, count);
        delivered_ += count;
        return result;
    }
    const ReadResult result = readInput(buffer, capacity, count);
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
    if (offset >= spooled_.load()) {
        std::lock_guard lock(inputMutex_);
        std::unique_ptr<char[]> chunk;
        while (offset >= spooled_.load()) {
            if (!chunk) chunk = std::make_unique_for_overwrite<char[]>(kLookAheadChunk);
            std::size_t got = 0;
            const ReadResult result = readInput(chunk.get(), kLookAheadChunk, got);
            if (result != ReadResult::Data) return result;
            if (!append(chunk.get(), got)) return ReadResult::Error;
        }
    }
    const std::uint64_t spooled = spooled_.load();
    const auto available =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, spooled - offset));
    return readSpool(offset, buffer, available, count);
}

std::optional<FileIdentity> SpoolSource::identity() const {
    if (!inputIdentity_) return std::nullopt;
    FileIdentity identity = *inputIdentity_;
    identity.size = spooled_.load();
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
    const std::uint64_t at = spooled_.load();
    if (!writeAllAt(spool_, at, data, size)) {
        spoolFailed_ = true;
        return false;
    }
    spooled_.store(at + size);
    return true;
}

ReadResult SpoolSource::readSpool(std::uint64_t offset, char* buffer, std::size_t capacity,
                                  std::size_t& count) const {
    count = 0;
    if (capacity == 0) return ReadResult::End;
    return readSomeAt(spool_, offset, buffer, capacity, count);
}

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? std::string(folder) : std::string("/tmp");
}

}  // namespace quorvane
