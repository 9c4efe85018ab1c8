// Scanners that read texts of a fixed layout field by field.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::testing {

// Scanners for texts of a fixed layout, such as diagnostics and MANIFEST.md verdicts: each
// takes what it reads off the front of `text`, so a caller can chain them field by field.

// The decimal number at the front of `text`; empty (and `text` untouched) when there is none
// or it has more digits than an int64 is sure to hold.
std::optional<std::int64_t> takeNumber(std::string_view& text);

// Whether `text` starts with `expected`; only then is it taken off.
bool takeText(std::string_view& text, std::string_view expected);

}  // namespace quorvane::testing
