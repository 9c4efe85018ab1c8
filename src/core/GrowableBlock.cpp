// Grows raw memory with mremap, or realloc where there is none.
#include "core/GrowableBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace quorvane {

namespace {

// Rounds up to whole pages: with pages of 4096 bytes, 5000 becomes 8192 and 8192 stays.
std::size_t pageRounded(std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

}  // namespace

GrowableBlock::~GrowableBlock() {
    release();
}

GrowableBlock::GrowableBlock(GrowableBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

GrowableBlock& GrowableBlock::operator=(GrowableBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void GrowableBlock::grow(std::size_t bytes) {
    if (bytes <= capacity_) return;
    // From a capacity of 65536, a request for 70000 gives 131072, while one for 200000 exceeds the
    // doubling and is only rounded up to pages. The first block has at least 65536 bytes.
    std::size_t wanted = capacity_ * 2 > bytes ? capacity_ * 2 : bytes;
    wanted = pageRounded(wanted < 65536 ? 65536 : wanted);
#ifdef __linux__
    // The block may move, so pointers into the old one must not be used after growing.
    void* grown = data_ == nullptr ? ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE);
    // Thrown before the members change: a failed mremap leaves the old mapping in place, so the
    // block keeps its content and capacity.
    if (grown == MAP_FAILED) throw std::bad_alloc();
#else
    void* grown = std::realloc(data_, wanted);
    if (grown == nullptr) throw std::bad_alloc();
#endif
    data_ = grown;
    capacity_ = wanted;
}

void GrowableBlock::releasePages(std::size_t from, std::size_t to) {
#ifdef __linux__
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounding inward spares pages that also hold bytes outside the range: with 4096-byte pages,
    // [5000, 20000) releases only [8192, 16384). Capacity stays as it was.
    const std::size_t first = pageRounded(from);
    const std::size_t last = (to < capacity_ ? to : capacity_) / page * page;
    if (data_ != nullptr && first < last) {
        ::madvise(static_cast<char*>(data_) + first, last - first, MADV_DONTNEED);
    }
#else
    (void)from;
    (void)to;
#endif
}

void GrowableBlock::release() {
    if (data_ == nullptr) return;
#ifdef __linux__
    ::munmap(data_, capacity_);
#else
    std::free(data_);
#endif
    // Cleared so that a second release does nothing and a move assignment can take over another
    // block.
    data_ = nullptr;
    capacity_ = 0;
}

}  // namespace quorvane
