// The reader's diagnostic line as the tests expect it. Header only: the fuzz targets use it too.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "pgn/PgnParser.h"

namespace quorvane::testing {

// Written out by hand, independently of the code that prints it, for a plain file name and
// message.
inline std::string diagnosticLine(const std::string& file, std::int64_t line, std::int64_t column,
                                  const std::string& message) {
    return "info string PGN-Parser: file " + file + " line " + std::to_string(line) + " char " +
           std::to_string(column) + ": " + message + "\n";
}

// The line the programs print for a diagnostic the reader recorded, its detail escaped.
inline std::string diagnosticLine(const std::string& file, const Diagnostic& diagnostic) {
    std::ostringstream line;
    writeDiagnostic(line, file, diagnostic.line, diagnostic.column, diagnostic.message.c_str(),
                    diagnostic.detail.empty() ? nullptr : diagnostic.detail.c_str());
    return line.str();
}

}  // namespace quorvane::testing
