// GrowableBlock: raw memory that grows in place where the system allows.
#pragma once

#include <cstddef>

namespace quorvane {

// Raw memory that grows without ever holding the old and the new block at once: on Linux a
// private anonymous mapping that mremap moves or extends, elsewhere realloc. Capacity that is
// reserved but not yet written costs no memory. Throws std::bad_alloc when it cannot grow.
class GrowableBlock {
  public:
    GrowableBlock() = default;
    ~GrowableBlock();
    GrowableBlock(GrowableBlock&& other) noexcept;
    GrowableBlock& operator=(GrowableBlock&& other) noexcept;
    GrowableBlock(const GrowableBlock&) = delete;
    GrowableBlock& operator=(const GrowableBlock&) = delete;

    // Grows to at least `bytes`, keeping the content; capacity at least doubles each time,
    // so a growing list is remapped only a logarithmic number of times.
    void grow(std::size_t bytes);

    // Gives the whole pages within bytes [from, to) back to the system, for content that has
    // been copied elsewhere and will not be read again; they read as zeros afterwards. Where
    // the block is not a mapping of its own this does nothing.
    void releasePages(std::size_t from, std::size_t to);

    void* data() const { return data_; }
    std::size_t capacity() const { return capacity_; }

  private:
    void release();

    void* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace quorvane
