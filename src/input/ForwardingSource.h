// ForwardingSource: the base of sources that wrap another and change only some of its reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "input/ByteSource.h"

namespace quorvane {

// Passes every call on to `inner` unless the wrapping source overrides it; each source that
// wraps another overrides its front-to-back read and whatever else it changes. Taking itself
// in (ByteSource::arriving) is not passed on: a load of an input that takes itself in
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
    const RandomAccessInput* randomAccess() const override { return inner_.randomAccess(); }
    FramedInput* framed() override { return inner_.framed(); }
    ArrivingInput* arriving() override { return passesTakingIn() ? inner_.arriving() : nullptr; }
    DecodedInput* decoded() override { return inner_.decoded(); }

  protected:
    ByteSource& inner() const { return inner_; }
    // Whether taking itself in is passed on to `inner`: false unless the wrapper says so.
    virtual bool passesTakingIn() const { return false; }

  private:
    ByteSource& inner_;
};

}  // namespace quorvane
