// readAll: a source read front to back.
#include "support/SourceText.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::testing {

std::string readAll(ByteSource& source, std::size_t capacity, ReadResult& last) {
    std::string text;
    std::vector<char> buffer(capacity);
    for (;;) {
        std::size_t count = 0;
        last = source.read(buffer.data(), capacity, count);
        // The result that ends the loop stays in `last`, so the caller can tell how the source
        // ended, and the text gathered before it is returned either way.
        if (last != ReadResult::Data) return text;
        EXPECT_GT(count, 0u);
        text.append(buffer.data(), count);
    }
}

std::string readRange(ByteSource& source, std::uint64_t offset, std::size_t size) {
    std::string text(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        std::size_t count = 0;
        if (source.readAt(offset + done, text.data() + done, size - done, count) !=
            ReadResult::Data)
            break;
        done += count;
    }
    // `text` starts at full size so that reads land in place; cutting it to `done` drops the
    // unfilled zero bytes: 10 asked for, 4 read, 4 kept.
    text.resize(done);
    return text;
}

}  // namespace quorvane::testing
