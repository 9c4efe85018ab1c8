// Reads a slow source ahead on its own thread, or on the reader's where none can start.
#include "input/ReadAheadSource.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "os/Threads.h"

namespace quorvane {

// What the reading thread and the source share. The thread holds it too, so that it can be
// left to finish a read that waits on a silent pipe when the source goes away.
struct ReadAheadSource::Shared {
    std::unique_ptr<ByteSource> inner;
    std::size_t chunkSize;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk> ready;
    std::vector<std::unique_ptr<char[]>> spare;
    bool stop = false;
    bool reading = false;
};

void ReadAheadSource::readAhead(const std::shared_ptr<Shared>& shared) {
    Shared& state = *shared;
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock lock(state.mutex);
            state.changed.wait(lock, [&] { return state.stop || !state.spare.empty(); });
            if (state.stop) return;
            chunk.bytes = std::move(state.spare.back());
            state.spare.pop_back();
            state.reading = true;
        }
        try {
            chunk.result = state.inner->read(chunk.bytes.get(), state.chunkSize, chunk.size);
        } catch (...) {
            chunk.result = ReadResult::Error;
            chunk.thrown = std::current_exception();
        }
        const bool last = chunk.result != ReadResult::Data;
        {
            std::lock_guard lock(state.mutex);
            state.reading = false;
            state.ready.push_back(std::move(chunk));
        }
        state.changed.notify_all();
        if (last) return;
    }
}

ReadAheadSource::ReadAheadSource(std::unique_ptr<ByteSource> inner, std::size_t chunkSize,
                                 std::size_t depth)
    : ForwardingSource(*inner), shared_(std::make_shared<Shared>()) {
    shared_->inner = std::move(inner);
    shared_->chunkSize = std::max<std::size_t>(chunkSize, 1);
    for (std::size_t i = 0; i < std::max<std::size_t>(depth, 1); ++i)
        shared_->spare.push_back(std::make_unique_for_overwrite<char[]>(shared_->chunkSize));
}

ReadAheadSource::~ReadAheadSource() {
    stopReadingAhead();
}

ReadResult ReadAheadSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    if (!started_) start();
    if (readsHere_) {
        const ReadResult result = inner().read(buffer, capacity, count);
        handedOut_ += count;
        return result;
    }
    if (taken_ == current_.size && !takeNextChunk()) return *finished_;
    count = std::min(capacity, current_.size - taken_);
    std::memcpy(buffer, current_.bytes.get() + taken_, count);
    taken_ += count;
    handedOut_ += count;
    return ReadResult::Data;
}

// A source that decodes nothing has nothing to check, and is not waited for.
bool ReadAheadSource::findsDamageBefore(std::uint64_t end) {
    end = std::min(end, handedOut_);
    const bool checked =
        !inner().checkedTextEnd() || (worker_.joinable() && readsOnUntilChecked(end));
    stopReadingAhead();
    started_ = true;
    readsHere_ = false;
    finished_ = ReadResult::Error;
    current_.size = taken_ = 0;
    return !checked && inner().findsDamageBefore(end);
}

// True once the source has checked the text before `end` while the thread reads it; false
// once the thread has stopped reading, the source then the caller's alone. The thread, which
// may be inside a read that waits on a pipe, tells nothing when the source checks a member
// before that read ends: the check is looked at every few milliseconds meanwhile.
bool ReadAheadSource::readsOnUntilChecked(std::uint64_t end) {
    constexpr auto kLookAgain = std::chrono::milliseconds(5);
    std::unique_lock lock(shared_->mutex);
    if (current_.bytes) shared_->spare.push_back(std::move(current_.bytes));
    for (bool reading = !finished_;;) {
        if (inner().checkedTextEnd().value_or(0) >= end) return true;
        if (!reading) return false;
        while (!shared_->ready.empty()) {
            Chunk chunk = std::move(shared_->ready.front());
            shared_->ready.pop_front();
            if (chunk.bytes) shared_->spare.push_back(std::move(chunk.bytes));
            if (chunk.result != ReadResult::Data) reading = false;
        }
        shared_->changed.notify_all();
        if (reading) shared_->changed.wait_for(lock, kLookAgain);
    }
}

// A read under way may wait on a pipe whose writer neither writes nor closes; the thread then
// ends by itself once it returns, and takes the shared state with it.
void ReadAheadSource::stopReadingAhead() {
    if (!worker_.joinable()) return;
    bool reading = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
        reading = shared_->reading;
    }
    shared_->changed.notify_all();
    if (reading)
        worker_.detach();
    else
        worker_.join();
}

// Where no thread can be started (a process short of memory or of threads), the reads are
// done on the reader's thread as they come.
void ReadAheadSource::start() {
    started_ = true;
    if (std::optional<std::thread> worker =
            startThread([shared = shared_] { readAhead(shared); })) {
        worker_ = std::move(*worker);
    } else {
        readsHere_ = true;
    }
}

// Hands the used chunk back to the thread and waits for the next one.
bool ReadAheadSource::takeNextChunk() {
    if (finished_) return false;
    {
        std::unique_lock lock(shared_->mutex);
        if (current_.bytes) shared_->spare.push_back(std::move(current_.bytes));
        shared_->changed.notify_all();
        shared_->changed.wait(lock, [&] { return !shared_->ready.empty(); });
        current_ = std::move(shared_->ready.front());
        shared_->ready.pop_front();
    }
    taken_ = 0;
    if (current_.result == ReadResult::Data) return true;
    finished_ = current_.result;
    current_.size = 0;
    if (current_.thrown) std::rethrow_exception(std::exchange(current_.thrown, nullptr));
    return false;
}

}  // namespace quorvane
