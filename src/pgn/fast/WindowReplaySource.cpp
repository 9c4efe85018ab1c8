// Hands the exact reader a scan window's bytes from an offset on.
#include "pgn/fast/WindowReplaySource.h"

#include <algorithm>
#include <cstring>

namespace quorvane {

ReadResult WindowReplaySource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    count = 0;
    // A scan may start past the end of an input that has become shorter.
    if (position_ >= window_.end()) {
        if (window_.failed()) return ReadResult::Error;
        if (window_.atEnd()) return ReadResult::End;
        const std::uint64_t keepFrom =
            position_ - std::min<std::uint64_t>(keep_, position_ - window_.begin());
        const ReadResult result = window_.refill(keepFrom);
        afterRefill_();
        if (result != ReadResult::Data) return result;
        // The keep is always smaller than the window, so a refill has room; should it not,
        // an empty read must not pass for data.
        if (position_ == window_.end()) return ReadResult::Error;
    }
    count = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, window_.end() - position_));
    std::memcpy(buffer, window_.bytes() + (position_ - window_.begin()), count);
    position_ += count;
    return ReadResult::Data;
}

}  // namespace quorvane
