// Counts a load's reads for its progress.
#include "input/ProgressSource.h"

#include <utility>

namespace quorvane {

ProgressSource::ProgressSource(std::unique_ptr<ByteSource> inner, Listener listener)
    : ForwardingSource(*inner),
      owned_(std::move(inner)),
      arriving_(owned_->arriving()),
      listener_(std::move(listener)) {}

ReadResult ProgressSource::read(char* buffer, std::size_t capacity, std::size_t& count) {
    const ReadResult result = inner().read(buffer, capacity, count);
    // fetch_add returns the value before the addition: after 100 bytes, a read of 20 makes `total`
    // 120.
    const std::uint64_t total = bytesRead_.fetch_add(count, std::memory_order_relaxed) + count;
    if (listener_) listener_(total);
    return result;
}

}  // namespace quorvane
