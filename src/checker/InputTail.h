// InputTail: the last bytes a reader took, for a look back at them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "input/ForwardingSource.h"
#include "input/RandomAccessInput.h"

namespace quorvane {

// Passes a source through and, for a source that does not read again cheaply (a compressed
// one), keeps the last kKeptBytes that front-to-back reads took, so that the bytes after the
// last game of a load can be looked at without decoding the input again.
class InputTail final : public ForwardingSource {
  public:
    static constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

    explicit InputTail(ByteSource& inner)
        : ForwardingSource(inner), keeps_(!readsAgainCheaply(inner)) {}

    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override;

    // Whether a '[' stands anywhere from `offset` to the end of the input: tag pairs that no
    // game took. Also true when those bytes cannot be had.
    bool holdsBracketFrom(std::uint64_t offset);
    // The byte at `offset`, a recent one or one read again cheaply; empty when it cannot be had.
    std::optional<char> byteAt(std::uint64_t offset);

  protected:
    // What it keeps comes from front-to-back reads, which a load of an input taking itself
    // in does not make; a source that reads again cheaply is looked at where it lies.
    bool passesTakingIn() const override { return !keeps_; }

  private:
    bool keeps_;
    std::string kept_;           // the bytes before `readEnd_`, at most kKeptBytes of them
    std::uint64_t readEnd_ = 0;  // front-to-back reads have reached this offset
};

}  // namespace quorvane
