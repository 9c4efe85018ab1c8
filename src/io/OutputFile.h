#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quorvane {

// A text file created or emptied for writing, buffered in large chunks. Every write error is
// remembered, including those that only show when the data is flushed or the file closed.
class OutputFile {
  public:
    explicit OutputFile(const std::string& fileName);
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    void write(const char* data, std::size_t size);

    // Flushes and closes; true when every byte reached the file.
    bool close();

  private:
    void flush();

    int descriptor_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace quorvane
