// The number and text scanners.
#include "support/TextScan.h"

namespace quorvane::testing {

std::optional<std::int64_t> takeNumber(std::string_view& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // Eighteen nines still fit in an int64, while some numbers of nineteen digits do not. Leading
    // zeros count as digits too.
    if (digits == 0 || digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char digit : text.substr(0, digits))
        value = value * 10 + (digit - '0');
    text.remove_prefix(digits);
    return value;
}

bool takeText(std::string_view& text, std::string_view expected) {
    // An empty `expected` matches any text and takes nothing off.
    if (!text.starts_with(expected)) return false;
    text.remove_prefix(expected.size());
    return true;
}

}  // namespace quorvane::testing
