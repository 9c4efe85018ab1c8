// Holds descriptors back for later steps.
#include "os/DescriptorReserve.h"

#include <fcntl.h>
#include <unistd.h>

#include "os/SystemCalls.h"

namespace quorvane {

// Fills held_ with descriptors of /dev/null until it has `count` of them or an open fails, keeps
// those it got, and closes them on destruction.
DescriptorReserve::DescriptorReserve(std::size_t count) {
    held_.reserve(count);
    while (held_.size() < count) {
        const int descriptor = openRetrying("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) break;
        held_.push_back(descriptor);
    }
}

DescriptorReserve::~DescriptorReserve() {
    for (const int descriptor : held_)
        ::close(descriptor);
}

}  // namespace quorvane
