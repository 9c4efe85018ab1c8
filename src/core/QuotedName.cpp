// Reads a file name argument that may stand between double quotes.
#include "core/QuotedName.h"

namespace quorvane {

std::string stripQuotes(std::string_view text) {
    if (text.size() > 2 && text.front() == '"' && text.back() == '"') {
        text.remove_prefix(1);
        text.remove_suffix(1);
    }
    return std::string(text);
}

}  // namespace quorvane
