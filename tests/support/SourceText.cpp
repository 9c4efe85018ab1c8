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
        if (last != ReadResult::Data) return text;
        EXPECT_GT(count, 0u);
        text.append(buffer.data(), count);
    }
}

}  // namespace quorvane::testing
