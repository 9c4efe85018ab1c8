// KeptFrameText: the text a load decodes from independent frames, kept in temporary files so
// that the copies of the chosen games read it rather than decode the frames again.
#include "input/frames/KeptFrameText.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <new>
#include <utility>

#include "input/spool/TextRoom.h"
#include "os/DescriptorReserve.h"
#include "os/SystemCalls.h"
#include "os/Threads.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

KeptFrameText::KeptFrameText(std::unique_ptr<ByteSource> frames, const std::string& temporaryFolder,
                             std::uint64_t most, std::size_t writers)
    : ForwardingSource(*frames), owned_(std::move(frames)), frames_(owned_->framed()) {
    openWriters(temporaryFolder, writers);
    if (writers_.empty()) {
        failed_ = true;
        return;
    }
    room_ = std::min(roomForKeptText(writers_.front()->file), most);
}

// As many files and threads as can be had, up to `writers`, leaving the outputs their
// descriptors; with none, nothing is kept.
void KeptFrameText::openWriters(const std::string& temporaryFolder, std::size_t writers) {
    const DescriptorReserve forTheOutputs(kDescriptorsLeftByKeptText);
    for (std::size_t i = 0; i < writers; ++i) {
        auto writer = std::make_unique<Writer>();
        writer->file = openUnlinkedFile(temporaryFolder);
        if (writer->file < 0) break;
        Writer& ours = *writer;
        std::optional<std::thread> thread = startThread([this, &ours] { writeBehind(ours); });
        if (!thread) {
            ::close(writer->file);
            break;
        }
        writer->thread = std::move(*thread);
        writers_.push_back(std::move(writer));
    }
}

KeptFrameText::~KeptFrameText() {
    giveUp();
    stopWriters();
    closeFiles();
}

// Freeing a file's pages takes the system a while for each file: they are freed side by side.
void KeptFrameText::closeFiles() {
    std::vector<std::thread> closers;
    for (const std::unique_ptr<Writer>& writer : writers_) {
        const int file = std::exchange(writer->file, -1);
        if (file < 0) continue;
        if (std::optional<std::thread> closer = startThread([file] { ::close(file); })) {
            closers.push_back(std::move(*closer));
        } else {
            ::close(file);
        }
    }
    for (std::thread& closer : closers)
        closer.join();
}

// Once the copy is finished, front-to-back reads may be served by it, and the frames' own
// front-to-back position is then behind: they are read at the position instead.
ReadResult KeptFrameText::read(char* buffer, std::size_t capacity, std::size_t& count) {
    ReadResult result = ReadResult::Error;
    if (settled_.load()) {
        result = readAt(position_, buffer, capacity, count);
        position_ += count;
        return result;
    }
    try {
        result = inner().read(buffer, capacity, count);
    } catch (...) {
        giveUp();
        throw;
    }
    passOn(result, position_, buffer, count);
    position_ += count;
    return result;
}

ReadResult KeptFrameText::readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                                 std::size_t& count) {
    if (settled_.load()) {
        if (const std::optional<std::uint64_t> end = keptEnd(offset))
            return readKept(offset, *end, buffer, capacity, count);
    }
    ReadResult result = ReadResult::Error;
    try {
        result = inner().readAt(offset, buffer, capacity, count);
    } catch (...) {
        giveUp();
        throw;
    }
    return passOn(result, offset, buffer, count);
}

// What the frames gave at `offset` is kept; a failure gives the copy up.
ReadResult KeptFrameText::passOn(ReadResult result, std::uint64_t offset, const char* buffer,
                                 std::size_t count) {
    if (result == ReadResult::Data) {
        take(offset, buffer, count);
    } else if (result == ReadResult::End) {
        if (offset < endSeen_.load()) endSeen_ = offset;
    } else {
        giveUp();
    }
    return result;
}

// The bytes are handed a stripe at a time, each to the writer of its stripe, and counted as
// covered once handed: covered text is always on its way to the files.
void KeptFrameText::take(std::uint64_t offset, const char* bytes, std::size_t size) {
    if (failed_.load() || settled_.load() || size == 0) return;
    if (offset + size > room_) return giveUp();
    const std::uint64_t start = offset;
    while (size > 0) {
        const std::uint64_t stripeEnd = (offset / kKeptTextStripe + 1) * kKeptTextStripe;
        const auto part =
            static_cast<std::size_t>(std::min<std::uint64_t>(size, stripeEnd - offset));
        if (!hand(offset, bytes, part)) break;
        offset += part;
        bytes += part;
        size -= part;
    }
    cover(start, offset);
}

// A piece waits for the stripe's writer, copied without its lock; where enough wait already,
// the reading thread writes it itself rather than wait (the files are several, so it seldom
// waits for the writer's lock). False when the copy is given up or the writers stopped.
bool KeptFrameText::hand(std::uint64_t offset, const char* bytes, std::size_t size) {
    Writer& writer = *writers_[(offset / kKeptTextStripe) % writers_.size()];
    std::unique_lock lock(writer.mutex);
    if (failed_.load() || writer.stopping) return false;
    const bool itself = writer.filling + writer.waiting.size() >= kKeptPiecesBehind;
    ++writer.filling;
    Piece piece{offset, {}};
    if (!itself && !writer.spare.empty()) {
        piece.bytes = std::move(writer.spare.back());
        writer.spare.pop_back();
    }
    lock.unlock();
    bool done = true;
    if (itself) {
        done = writeAllAt(writer.file, placeInFile(offset), bytes, size);
    } else {
        try {
            piece.bytes.assign(bytes, bytes + size);
        } catch (const std::bad_alloc&) {
            done = false;
        }
    }
    lock.lock();
    --writer.filling;
    if (done && !itself) writer.waiting.push_back(std::move(piece));
    lock.unlock();
    writer.handed.notify_one();
    if (!done) giveUp();
    return done;
}

// Writes the pieces handed to `writer` until it is stopped and none is left, or until the copy
// is given up; never while a reading thread may still write to its file.
void KeptFrameText::writeBehind(Writer& writer) {
    std::unique_lock lock(writer.mutex);
    for (;;) {
        writer.handed.wait(lock, [&] {
            return (!failed_.load() && !writer.waiting.empty()) ||
                   ((failed_.load() || writer.stopping) && writer.filling == 0);
        });
        if (failed_.load() || writer.waiting.empty()) return;
        Piece piece = std::move(writer.waiting.front());
        writer.waiting.pop_front();
        lock.unlock();
        const bool wrote = writeAllAt(writer.file, placeInFile(piece.offset), piece.bytes.data(),
                                      piece.bytes.size());
        lock.lock();
        writer.spare.push_back(std::move(piece.bytes));
        if (!wrote) {
            lock.unlock();
            giveUp();
            lock.lock();
        }
    }
}

// Each file holds its stripes one after the other.
std::uint64_t KeptFrameText::placeInFile(std::uint64_t offset) const {
    const std::uint64_t stripe = offset / kKeptTextStripe;
    return stripe / writers_.size() * kKeptTextStripe + offset % kKeptTextStripe;
}

void KeptFrameText::cover(std::uint64_t start, std::uint64_t end) {
    if (start >= end) return;
    const std::lock_guard lock(coverMutex_);
    auto after = covered_.upper_bound(start);
    if (after != covered_.begin()) {
        const auto before = std::prev(after);
        if (before->second >= start) {
            start = before->first;
            end = std::max(end, before->second);
            after = covered_.erase(before);
        }
    }
    while (after != covered_.end() && after->first <= end) {
        end = std::max(end, after->second);
        after = covered_.erase(after);
    }
    covered_.emplace(start, end);
}

// The end of the kept range that holds `offset`, if one does.
std::optional<std::uint64_t> KeptFrameText::keptEnd(std::uint64_t offset) const {
    const std::lock_guard lock(coverMutex_);
    auto after = covered_.upper_bound(offset);
    if (after == covered_.begin()) return std::nullopt;
    --after;
    if (offset >= after->second) return std::nullopt;
    return after->second;
}

// Every writer is woken to find the copy given up.
void KeptFrameText::giveUp() {
    if (settled_.load() && !failed_.load()) return;
    failed_ = true;
    for (const std::unique_ptr<Writer>& writer : writers_) {
        { const std::lock_guard lock(writer->mutex); }
        writer->handed.notify_all();
    }
}

// The writers write what was handed to them and end.
void KeptFrameText::stopWriters() {
    for (const std::unique_ptr<Writer>& writer : writers_) {
        {
            const std::lock_guard lock(writer->mutex);
            writer->stopping = true;
        }
        writer->handed.notify_all();
    }
    for (const std::unique_ptr<Writer>& writer : writers_) {
        if (writer->thread.joinable()) writer->thread.join();
    }
}

// Nothing is decided before some text is read: asked at the start of a load, the copy goes on.
// Once decided, a copy given up is let go, its room given back.
bool KeptFrameText::settle() {
    if (settled_.load()) return true;
    const std::lock_guard lock(settleMutex_);
    if (settled_.load()) return true;
    if (!failed_.load()) {
        const std::lock_guard coverLock(coverMutex_);
        if (covered_.empty()) return false;
    }
    stopWriters();
    if (failed_.load()) {
        closeFiles();
        const std::lock_guard coverLock(coverMutex_);
        covered_.clear();
    } else {
        whole_ = wholeTextKept();
    }
    settled_ = true;
    return true;
}

// The text's size is the frames' where they know it, else where a read found the end.
bool KeptFrameText::wholeTextKept() const {
    std::optional<std::uint64_t> size =
        frames_ != nullptr ? frames_->parallelReadSize() : std::optional<std::uint64_t>{};
    if (!size && endSeen_.load() != UINT64_MAX) size = endSeen_.load();
    if (!size) return false;
    const std::lock_guard lock(coverMutex_);
    return covered_.size() == 1 && covered_.begin()->first == 0 &&
           covered_.begin()->second >= *size;
}

std::map<std::uint64_t, std::uint64_t> KeptFrameText::keptRanges() {
    settle();
    const std::lock_guard lock(coverMutex_);
    return covered_;
}

bool KeptFrameText::keepsWholeText() {
    return settle() && whole_;
}

// A read of the kept text stops at the end of its range and of its stripe.
ReadResult KeptFrameText::readKept(std::uint64_t offset, std::uint64_t end, char* buffer,
                                   std::size_t capacity, std::size_t& count) const {
    count = 0;
    if (capacity == 0) return ReadResult::Data;
    const std::uint64_t stripe = offset / kKeptTextStripe;
    end = std::min(end, (stripe + 1) * kKeptTextStripe);
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end - offset));
    const int file = writers_[stripe % writers_.size()]->file;
    ssize_t got = 0;
    do {
        got = ::pread(file, buffer, part, static_cast<off_t>(placeInFile(offset)));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return ReadResult::Error;
    count = static_cast<std::size_t>(got);
    return ReadResult::Data;
}

// Asked with some text read, these finish the copy (see the class).
bool KeptFrameText::readsAgainCheaply() const {
    auto& self = *const_cast<KeptFrameText*>(this);
    return self.keepsWholeText() || quorvane::readsAgainCheaply(inner());
}

bool KeptFrameText::readsAtInParallel() const {
    auto& self = *const_cast<KeptFrameText*>(this);
    return self.keepsWholeText() || quorvane::readsAtInParallel(inner());
}

std::optional<std::uint64_t> KeptFrameText::parallelReadSize() const {
    return frames_->parallelReadSize();
}

bool KeptFrameText::sizeIsGuessed() const {
    return frames_->sizeIsGuessed();
}

bool KeptFrameText::decodesBeforeItsSize() const {
    return frames_->decodesBeforeItsSize();
}

bool KeptFrameText::sizeProvedWrong() const {
    return frames_->sizeProvedWrong();
}

void KeptFrameText::settleSize() {
    giveUp();
    frames_->settleSize();
}

// Bytes given before their frame was checked may prove unsound: the copy is then given up.
void KeptFrameText::proveWhatWasRead() {
    frames_->proveWhatWasRead();
    if (frames_->sizeProvedWrong()) giveUp();
}

std::vector<std::uint64_t> KeptFrameText::independentStarts() const {
    return frames_->independentStarts();
}

void KeptFrameText::keepAround(const std::vector<std::uint64_t>& offsets) {
    frames_->keepAround(offsets);
}

}  // namespace quorvane
