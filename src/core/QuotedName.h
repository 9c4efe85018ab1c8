// The file names of both programs' command lines, as they are taken from their arguments.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Removes one pair of enclosing double quotes from a text of three or more bytes.
std::string stripQuotes(std::string_view text);

}  // namespace quorvane
