#pragma once

#include <cstddef>
#include <string>

namespace quorvane {

// A read-only POSIX file descriptor that is closed on destruction. Callers read through
// buffers of their own in large chunks; nothing here is per byte.
class InputFile {
  public:
    InputFile() = default;
    explicit InputFile(const std::string& name);
    ~InputFile();

    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // A directory opens fine under POSIX but cannot be read as text, so it counts as not open.
    bool isOpen() const { return descriptor_ >= 0; }

    // Whether `otherName` names this very file (same device and inode, links followed).
    bool isSameFileAs(const std::string& otherName) const;

    enum class ReadResult { Data, End, Error };

    // Reads up to `capacity` bytes into `buffer`; `count` is set to the number of bytes read.
    // Interrupted reads are retried, so End and Error mean exactly that.
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count);

  private:
    int descriptor_ = -1;
};

}  // namespace quorvane
