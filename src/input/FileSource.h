// FileSource: a file opened by name or descriptor, read front to back and at any offset.
#pragma once

#include <string>

#include "input/ByteSource.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

// A file opened read-only by name and kept open, so that every later read, including the
// copy of chosen games, sees the file that was opened, whatever happens to its name.
class FileSource final : public ByteSource, public RandomAccessInput {
  public:
    explicit FileSource(const std::string& name);
    // Takes over an open descriptor of a file that can be read again (standard input
    // redirected from a file, say). Its bytes count from the descriptor's offset now.
    explicit FileSource(int descriptor);
    ~FileSource() override;

    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // False for a file that could not be opened, a folder, and an input that cannot be read
    // a second time (a pipe, a FIFO, a terminal), since the copy reads the chosen games again.
    bool isOpen() const { return descriptor_ >= 0; }

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override;
    // Its size counts from the offset the bytes count from.
    std::optional<FileIdentity> identity() const override;
    std::optional<FileIdentity> openedIdentity() const override { return opened_; }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAtInParallel() const override { return isOpen(); }

  private:
    int descriptor_ = -1;
    std::uint64_t start_ = 0;
    std::optional<FileIdentity> opened_;
};

// Regular files and block devices can be read at any offset; anything else is read once.
bool canBeReadAgain(int descriptor);

}  // namespace quorvane
