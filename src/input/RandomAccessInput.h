// RandomAccessInput: what a source's reads at any offset cost, for those who pick how to read.
#pragma once

#include "input/ByteSource.h"

namespace quorvane {

// How a source serves positional reads, which ByteSource::randomAccess gives where a source
// says more than a plain one: a plain source (memory, a pipe) reads earlier bytes again at no
// more cost than the first time, one reader at a time. The loads ask it whether they may split
// their work among threads, and the copies how their outputs are best served: in turn,
// written ahead, or together in one pass.
class RandomAccessInput {
  public:
    // False for a source that redoes work to read earlier bytes again (it decompresses):
    // copies from it are better made together, in one pass.
    virtual bool readsAgainCheaply() const { return true; }

    // Whether several threads may call readAt at once, each for its own part: what lets a
    // large file be loaded in parallel. A file's positional reads allow that.
    virtual bool readsAtInParallel() const { return false; }

  protected:
    ~RandomAccessInput() = default;
};

// The answers of `source`'s RandomAccessInput, or a plain source's where it has none.
inline bool readsAgainCheaply(const ByteSource& source) {
    const RandomAccessInput* access = source.randomAccess();
    return access == nullptr || access->readsAgainCheaply();
}

inline bool readsAtInParallel(const ByteSource& source) {
    const RandomAccessInput* access = source.randomAccess();
    return access != nullptr && access->readsAtInParallel();
}

}  // namespace quorvane
