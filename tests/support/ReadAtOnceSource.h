// ReadAtOnceSource: bytes that say, as a file does, that several threads may read them at once.
#pragma once

#include "input/ForwardingSource.h"
#include "input/RandomAccessInput.h"

namespace quorvane::testing {

// Another source (bytes in memory) that says, as a file does, that several threads may read it
// at their own offsets, so that what the program does with a file is done with it: a load in
// parts, a bzip2 file read block by block, the check loading beside its play.
class ReadAtOnceSource final : public ForwardingSource, public RandomAccessInput {
  public:
    explicit ReadAtOnceSource(ByteSource& inner) : ForwardingSource(inner) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return inner().read(buffer, capacity, count);
    }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAgainCheaply() const override { return quorvane::readsAgainCheaply(inner()); }
    bool readsAtInParallel() const override { return true; }
};

}  // namespace quorvane::testing
