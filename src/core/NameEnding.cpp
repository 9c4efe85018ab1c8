// Compares the ending of a file's name in any case.
#include "core/NameEnding.h"

#include <algorithm>

namespace quorvane {

bool endsWithInAnyCase(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    const std::string_view end = name.substr(name.size() - ending.size());
    return std::equal(end.begin(), end.end(), ending.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

bool endsWithPgn(std::string_view name) {
    return endsWithInAnyCase(name, ".pgn");
}

}  // namespace quorvane
