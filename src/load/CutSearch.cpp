// Finds the places near a mark where a game most likely starts.
#include "load/CutSearch.h"

namespace quorvane {

std::vector<char> bytesToSearch(ByteSource& input, std::uint64_t from) {
    std::vector<char> bytes(kCutSearchSize);
    std::size_t filled = 0;
    // One read may give fewer bytes than asked for, so reading goes on until the window is full or
    // nothing more comes.
    while (filled < bytes.size()) {
        std::size_t count = 0;
        if (input.readAt(from + filled, bytes.data() + filled, bytes.size() - filled, count) !=
            ReadResult::Data) {
            break;
        }
        filled += count;
    }
    bytes.resize(filled);
    return bytes;
}

// With `from` 100 and the bytes "x\n\n[", the line feed at 1 is followed by one at 2 and the
// bracket at 3, giving 103. An empty line counts only if the line feed before it is in `bytes`
// too.
std::optional<std::uint64_t> gameStartIn(const std::vector<char>& bytes, std::uint64_t from) {
    const std::size_t filled = bytes.size();
    for (std::size_t i = 0; i + 2 < filled; ++i) {
        if (bytes[i] != '\n') continue;
        std::size_t next = i + 1;
        if (bytes[next] == '\r') ++next;
        if (next + 1 < filled && bytes[next] == '\n' && bytes[next + 1] == '[') {
            return from + next + 1;
        }
    }
    return std::nullopt;
}

}  // namespace quorvane
