#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "pgn/InputFile.h"

namespace quorvane {

// Reads a text file line by line through a large buffer, numbering lines as the PGN reader
// does: a line ends at a line feed, and a carriage return directly before it is not text.
class LineReader {
  public:
    explicit LineReader(const std::string& fileName);

    bool isOpen() const { return file_.isOpen(); }
    // True once a read has met the end of the file (or a read error).
    bool atEnd() const { return atEnd_; }
    bool failed() const { return failed_; }
    const InputFile& file() const { return file_; }

    // The next line without its line end. A file that ends with a line feed yields one more,
    // empty, line: the read that meets the end. The view lasts until the next call.
    std::string_view readLine();

  private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

    bool refill();

    InputFile file_;
    std::unique_ptr<char[]> buffer_;
    const char* cursor_ = nullptr;
    const char* limit_ = nullptr;
    std::string longLine_;  // a line that crosses the end of the buffer
    bool atEnd_ = false;
    bool failed_ = false;
};

}  // namespace quorvane
