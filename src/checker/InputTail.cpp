// Keeps the last bytes a load read and looks for tag pairs after its last game.
#include "checker/InputTail.h"

#include <algorithm>
#include <vector>

namespace quorvane {

ReadResult InputTail::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = inner().read(buffer, capacity, count);
    if (result != ReadResult::Data) return result;
    readEnd_ += count;
    if (keeps_) {
        kept_.append(buffer, count);
        // Trimming waits until more than 2 MiB is held, then cuts back to the last 1 MiB, so the
        // cost of moving that 1 MiB is spread over at least as many new bytes.
        if (kept_.size() > 2 * kKeptBytes) kept_.erase(0, kept_.size() - kKeptBytes);
    }
    return result;
}

std::optional<char> InputTail::byteAt(std::uint64_t offset) {
    if (keeps_) {
        // The kept bytes end at `readEnd_`, so their size gives their start: with `readEnd_`
        // 5000000 and 1500000 bytes kept, offset 3500000 is index 0 and 3499999 is already gone.
        const std::uint64_t keptFrom = readEnd_ - kept_.size();
        if (offset < keptFrom || offset >= readEnd_) return std::nullopt;
        return kept_[static_cast<std::size_t>(offset - keptFrom)];
    }
    char byte = 0;
    std::size_t count = 0;
    if (inner().readAt(offset, &byte, 1, count) != ReadResult::Data) return std::nullopt;
    return byte;
}

bool InputTail::holdsBracketFrom(std::uint64_t offset) {
    if (keeps_) {
        const std::uint64_t keptFrom = readEnd_ - kept_.size();
        if (offset < keptFrom) return true;
        // An offset at or past `readEnd_` leaves nothing to search and gives false.
        return kept_.find('[', static_cast<std::size_t>(offset - keptFrom)) != std::string::npos;
    }
    std::vector<char> buffer(kKeptBytes);
    for (std::uint64_t at = offset;;) {
        std::size_t count = 0;
        const ReadResult result = inner().readAt(at, buffer.data(), buffer.size(), count);
        if (result == ReadResult::End) return false;
        if (result == ReadResult::Error) return true;
        if (std::find(buffer.data(), buffer.data() + count, '[') != buffer.data() + count) {
            return true;
        }
        // Steps by the bytes received, since a read may fill only part of the buffer.
        at += count;
    }
}

}  // namespace quorvane
