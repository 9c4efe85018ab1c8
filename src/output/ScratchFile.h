// ScratchFile: bytes put aside in an unlinked file and copied on later in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/BufferedWriter.h"
#include "output/OutputFile.h"

namespace quorvane {

// Large enough that writing a scratch file costs few system calls.
inline constexpr std::size_t kScratchBufferSize = std::size_t{64} << 10;

// Bytes put aside in an unlinked temporary file, written in large chunks and later copied on
// in one piece. It disappears with the object. A run holds one scratch file for each of its
// outputs at once, so each buffers little (kScratchBufferSize).
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& folder);
    ~ScratchFile();

    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void write(const char* data, std::size_t size);
    // False when the file could not be made or a write to it failed.
    bool isSound() const { return descriptor_ >= 0 && !failed_; }
    // Puts what is still buffered into the file; true when every byte written is there.
    bool finish();

    // Writes everything written so far to `output`. False when it could not be read back.
    bool copyTo(OutputFile& output);

  private:
    void store(const char* data, std::size_t size);

    int descriptor_ = -1;
    BufferedWriter buffered_{kScratchBufferSize};
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace quorvane
