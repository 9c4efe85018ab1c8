// The size of a source that need not know it, found by positional reads.
#include "input/SizeByReading.h"

namespace quorvane {

namespace {

bool hasByteAt(ByteSource& source, std::uint64_t offset, bool& failed) {
    char byte = 0;
    std::size_t got = 0;
    const ReadResult result = source.readAt(offset, &byte, 1, got);
    failed = result == ReadResult::Error;
    return result == ReadResult::Data;
}

}  // namespace

std::optional<std::uint64_t> sizeByReading(ByteSource& source) {
    bool failed = false;
    std::uint64_t beyond = 1;
    while (hasByteAt(source, beyond - 1, failed))
        beyond *= 2;
    if (failed) return std::nullopt;
    std::uint64_t within = beyond / 2;  // the number of bytes known to be there
    while (beyond - within > 1) {
        const std::uint64_t middle = within + (beyond - within) / 2;
        if (hasByteAt(source, middle - 1, failed))
            within = middle;
        else if (failed)
            return std::nullopt;
        else
            beyond = middle;
    }
    return within;
}

}  // namespace quorvane
