// ArrivingInput: an input read only once whose bytes arrive over time, taken in by itself.
#pragma once

#include <cstdint>

namespace quorvane {

// The pipe behaviour of a source (SpoolSource), which ByteSource::arriving gives where a
// load may use it: the input can be read to its end on a thread of its own. Its readers then
// wait for the bytes they ask for instead of reading the input themselves, so that several of
// them can each take their own part while it arrives.
class ArrivingInput {
  public:
    // Starts taking the input in; false where it cannot (no thread can be started).
    virtual bool startTakingIn() = 0;
    // How many bytes of the input have been taken in so far.
    virtual std::uint64_t bytesTakenIn() const = 0;
    // While interrupted, a read that would wait for bytes not taken in yet gives Error at
    // once (the input goes on being taken in): what lets readers that are no longer needed
    // stop on an input that has gone silent.
    virtual void interruptWaits(bool interrupted) = 0;

  protected:
    ~ArrivingInput() = default;
};

}  // namespace quorvane
