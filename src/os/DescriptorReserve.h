// DescriptorReserve: file descriptors held back so that later steps are sure to get some.
#pragma once

#include <cstddef>
#include <vector>

namespace quorvane {

// Holds up to `count` descriptors (of /dev/null) while it lives, so that what is opened
// meanwhile leaves that many for what comes after it; as many as could be had when fewer
// are left. Each is closed again with the reserve.
class DescriptorReserve {
  public:
    explicit DescriptorReserve(std::size_t count);
    ~DescriptorReserve();

    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

  private:
    std::vector<int> held_;
};

}  // namespace quorvane
