// Copies a stream's text to a temporary file as it is read, for later reads.
#include "input/spool/SpooledText.h"

#include <unistd.h>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

#include "input/FileSource.h"
#include "input/spool/TextRoom.h"
#include "os/SystemCalls.h"
#include "os/Threads.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

SpooledText::SpooledText(std::unique_ptr<ByteSource> text, const std::string& temporaryFolder,
                         std::uint64_t most)
    : ForwardingSource(*text), owned_(std::move(text)) {
    file_ = openUnlinkedFile(temporaryFolder);
    if (file_ < 0) return;
    room_ = std::min(roomForKeptText(file_), most);
    // Every chunk is at most waiting, being written, being gathered or spare: the writer
    // thread never needs more room for the spare ones.
    spare_.reserve(kSpooledChunksBehind + 2);
    if (std::optional<std::thread> writer = startThread([this] { writeBehind(); })) {
        writer_ = std::move(*writer);
    } else {
        giveUp();
    }
}

SpooledText::~SpooledText() {
    copy_.reset();
    stopWriter();
    if (file_ >= 0) ::close(file_);
}

ReadResult SpooledText::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = inner().read(buffer, capacity, count);
    if (file_ < 0 || ended_) return result;
    if (failed_.load()) {
        giveUp();
    } else if (result == ReadResult::Data) {
        take(buffer, count);
    } else {
        ended_ = true;
        if (result == ReadResult::End) {
            finish();
        } else {
            giveUp();
        }
    }
    return result;
}

void SpooledText::take(const char* bytes, std::size_t size) {
    textRead_ += size;
    if (textRead_ > room_) return giveUp();
    try {
        while (size > 0) {
            if (gathering_.capacity() < kSpooledTextChunk) gathering_.reserve(kSpooledTextChunk);
            const std::size_t part = std::min(size, kSpooledTextChunk - gathering_.size());
            gathering_.insert(gathering_.end(), bytes, bytes + part);
            bytes += part;
            size -= part;
            if (gathering_.size() == kSpooledTextChunk) hand();
        }
    } catch (const std::bad_alloc&) {
        giveUp();
    }
}

// Hands the gathered chunk to the writer, waiting while enough are waiting already.
void SpooledText::hand() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failed_.load() || toWrite_.size() < kSpooledChunksBehind; });
    if (failed_.load()) return;
    toWrite_.push_back(std::exchange(gathering_, {}));
    if (!spare_.empty()) {
        gathering_ = std::move(spare_.back());
        spare_.pop_back();
        gathering_.clear();
    }
    lock.unlock();
    changed_.notify_all();
}

void SpooledText::writeBehind() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || failed_.load() || !toWrite_.empty(); });
        if (stopping_ || failed_.load()) return;
        std::vector<char> chunk = std::move(toWrite_.front());
        toWrite_.pop_front();
        const std::uint64_t at = written_;
        lock.unlock();
        const bool wrote = writeAllAt(file_, at, chunk.data(), chunk.size());
        lock.lock();
        if (wrote) {
            written_ = at + chunk.size();
        } else {
            failed_ = true;
        }
        spare_.push_back(std::move(chunk));
        changed_.notify_all();
    }
}

// The end of the text: the last chunk is written, and from here on positional reads are
// served by the copy, once it is found to hold the whole text.
void SpooledText::finish() {
    if (!gathering_.empty()) hand();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return failed_.load() || written_ == textRead_; });
    }
    stopWriter();
    if (failed_.load() || textRead_ == 0) return giveUp();
    try {
        auto copy = std::make_unique<FileSource>(file_);
        file_ = -1;
        copy_ = std::move(copy);
    } catch (const std::bad_alloc&) {
        giveUp();
    }
}

void SpooledText::stopWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
}

// The copy is given up, and its room given back: every read goes to the stream from here on.
void SpooledText::giveUp() {
    {
        const std::lock_guard lock(mutex_);
        failed_ = true;
        toWrite_.clear();
    }
    changed_.notify_all();
    stopWriter();
    gathering_ = {};
    if (file_ >= 0) {
        ::close(file_);
        file_ = -1;
    }
}

ReadResult SpooledText::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                               std::size_t& count) {
    if (copy_) return copy_->readAt(offset, buffer, capacity, count);
    return inner().readAt(offset, buffer, capacity, count);
}

bool SpooledText::readsAgainCheaply() const {
    return copy_ ? true : quorvane::readsAgainCheaply(inner());
}

bool SpooledText::readsAtInParallel() const {
    return copy_ ? true : quorvane::readsAtInParallel(inner());
}

}  // namespace quorvane
