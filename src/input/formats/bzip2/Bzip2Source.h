// The bzip2 input kind: the text of a .bz2 file, all its streams.
#pragma once

#include <memory>

#include "input/formats/DecompressingSource.h"

namespace quorvane {

// The text of a bzip2 file: every stream, one after the other, to the end of the data (pbzip2
// writes one per block). Anything after a stream that is not another stream is corrupt data.
class Bzip2Source final : public DecompressingSource {
  public:
    explicit Bzip2Source(std::unique_ptr<ByteSource> compressed);
};

}  // namespace quorvane
