// BufferedWriter: small writes gathered into large ones, for every file the program writes.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace quorvane {

// Holds up to `capacity` bytes and hands them on in one piece when full or flushed. The
// memory is taken at the first write, uninitialised: the bytes written fill what is used.
class BufferedWriter {
  public:
    explicit BufferedWriter(std::size_t capacity) : capacity_(capacity) {}

    // Appends `size` bytes, handing the full buffer to `drain(data, size)` whenever it fills.
    template <typename Drain>
    void write(const char* data, std::size_t size, Drain&& drain) {
        if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
        while (size > 0) {
            if (used_ == capacity_) flush(drain);
            const std::size_t room = capacity_ - used_;
            const std::size_t piece = size < room ? size : room;
            std::memcpy(buffer_.get() + used_, data, piece);
            used_ += piece;
            data += piece;
            size -= piece;
        }
    }

    // Hands what is held to `drain`, if anything, and empties the buffer.
    template <typename Drain>
    void flush(Drain&& drain) {
        if (used_ > 0) drain(static_cast<const char*>(buffer_.get()), used_);
        used_ = 0;
    }

    // The buffer's memory, to be used for something else while it holds nothing; null before
    // the first write.
    char* space() { return used_ == 0 ? buffer_.get() : nullptr; }
    std::size_t capacity() const { return capacity_; }

  private:
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace quorvane
