// The xz input kind: the text of a .xz file, all its streams.
#pragma once

#include <memory>

#include "input/DecompressingSource.h"

namespace quorvane {

// The text of an xz file: every stream, one after the other, with the stream padding the
// format allows between and after them (zero bytes, four at a time), to the end of the data.
// Anything else after a stream is corrupt data, as is a stream whose check does not match.
class XzSource final : public DecompressingSource {
  public:
    explicit XzSource(std::unique_ptr<ByteSource> compressed);
};

}  // namespace quorvane
