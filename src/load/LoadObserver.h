// LoadObserver: what a load tells whoever follows it.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvane {

// How far a load has come.
struct LoadStatus {
    std::uint64_t inputBytes = 0;            // of the input as stored (compressed or not)
    std::optional<std::uint64_t> inputSize;  // the input's size, when known
    std::optional<std::uint64_t> games = 0;  // games accepted so far, when known
    // For a collection of several files: how many have been read, and how many there are.
    std::uint64_t filesDone = 0;
    std::uint64_t files = 0;
};

// Told about a load while it runs, after every chunk read: on the loading thread, or, for a
// load in parallel parts, a few times a second on a thread that watches it (without the
// count of games, which is known only once the parts are joined, save for an input joined
// as it arrives). Never on two threads at once.
class LoadObserver {
  public:
    virtual ~LoadObserver() = default;
    virtual void loading(const LoadStatus& status) = 0;
    // The load has ended, before any of its diagnostics is printed.
    virtual void loaded() = 0;
};

}  // namespace quorvane
