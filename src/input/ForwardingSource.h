// ForwardingSource: the base of sources that wrap another and change only some of its reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/ByteSource.h"

namespace quorvane {

// Passes every call on to `inner` unless the wrapping source overrides it; each source that
// wraps another overrides its front-to-back read and whatever else it changes. Taking itself
// in (ByteSource::takesItselfIn) is not passed on: a load of an input that takes itself in
// never reads it front to back, so a wrapper that sees those reads (to decode them, to
// record them, to shift them) would see nothing. A wrapper that does not mind says so.
class ForwardingSource : public ByteSource {
  public:
    explicit ForwardingSource(ByteSource& inner) : inner_(inner) {}

    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return inner_.readAt(offset, buffer, capacity, count);
    }
    std::optional<FileIdentity> identity() const override { return inner_.identity(); }
    std::optional<FileIdentity> openedIdentity() const override { return inner_.openedIdentity(); }
    std::string failureMessage() const override { return inner_.failureMessage(); }
    bool readsAgainCheaply() const override { return inner_.readsAgainCheaply(); }
    bool readsAtInParallel() const override { return inner_.readsAtInParallel(); }
    std::optional<std::uint64_t> parallelReadSize() const override {
        return inner_.parallelReadSize();
    }
    bool sizeIsGuessed() const override { return inner_.sizeIsGuessed(); }
    bool decodesBeforeItsSize() const override { return inner_.decodesBeforeItsSize(); }
    bool sizeProvedWrong() const override { return inner_.sizeProvedWrong(); }
    void settleSize() override { inner_.settleSize(); }
    void proveWhatWasRead() override { inner_.proveWhatWasRead(); }
    std::vector<std::uint64_t> independentStarts() const override {
        return inner_.independentStarts();
    }
    void keepAround(const std::vector<std::uint64_t>& offsets) override {
        inner_.keepAround(offsets);
    }
    bool takesItselfIn() const override { return passesTakingIn() && inner_.takesItselfIn(); }
    bool startTakingIn() override { return passesTakingIn() && inner_.startTakingIn(); }
    std::uint64_t bytesTakenIn() const override { return inner_.bytesTakenIn(); }
    void interruptWaits(bool interrupted) override { inner_.interruptWaits(interrupted); }
    bool findsDamageBefore(std::uint64_t end) override { return inner_.findsDamageBefore(end); }
    std::optional<std::uint64_t> checkedTextEnd() const override { return inner_.checkedTextEnd(); }

  protected:
    ByteSource& inner() const { return inner_; }
    // Whether taking itself in is passed on to `inner`: false unless the wrapper says so.
    virtual bool passesTakingIn() const { return false; }

  private:
    ByteSource& inner_;
};

}  // namespace quorvane
