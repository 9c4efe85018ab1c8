// Keeps the bytes read since the start of the game being read.
#include "checker/GameRecorder.h"

namespace quorvane {

ReadResult GameRecorder::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = inner().read(buffer, capacity, count);
    if (result == ReadResult::Data && keeps_) {
        // The bytes before the mark go once they are half of what is kept, so that each byte
        // is moved a bounded number of times.
        const std::uint64_t dead = markedAt_ - keptFrom_;
        if (dead > 0 && dead >= kept_.size() / 2) {
            kept_.erase(0, static_cast<std::size_t>(dead));
            keptFrom_ = markedAt_;
        }
        const std::uint64_t readEnd = keptFrom_ + kept_.size();
        if (readEnd - markedAt_ > kMostKeptBytes) {
            // The game read since the mark is too long to be held: nothing of it is kept.
            kept_.clear();
            kept_.shrink_to_fit();
            keptFrom_ = markedAt_ = readEnd + count;
        } else {
            kept_.append(buffer, count);
        }
    }
    return result;
}

void GameRecorder::markAt(std::uint64_t offset) {
    if (offset > markedAt_) markedAt_ = offset;
}

bool GameRecorder::holds(std::uint64_t begin, std::uint64_t end) const {
    return keeps_ && begin >= keptFrom_ && end <= keptFrom_ + kept_.size() && begin <= end;
}

std::string_view GameRecorder::bytes(std::uint64_t begin, std::uint64_t end) const {
    if (!holds(begin, end)) return {};
    return std::string_view(kept_).substr(static_cast<std::size_t>(begin - keptFrom_),
                                          static_cast<std::size_t>(end - begin));
}

}  // namespace quorvane
