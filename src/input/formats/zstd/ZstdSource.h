// ZstdSource: Zstandard input, every frame in turn.
#pragma once

#include <memory>

#include "input/formats/DecompressingSource.h"

namespace quorvane {

// The text of a Zstandard file: every frame, one after the other, to the end of the data
// (skippable frames give nothing).
class ZstdSource final : public DecompressingSource {
  public:
    explicit ZstdSource(std::unique_ptr<ByteSource> compressed);
};

}  // namespace quorvane
