// GzipSource: gzip input, every member in turn.
#pragma once

#include <memory>

#include "input/formats/DecompressingSource.h"

namespace quorvane {

// The text of a gzip file: every member, one after the other, to the end of the data, and
// zero bytes after the last one (padding, which gzip passes over quietly). Anything else
// after a member that is not another member is corrupt data.
class GzipSource final : public DecompressingSource {
  public:
    explicit GzipSource(std::unique_ptr<ByteSource> compressed);
};

}  // namespace quorvane
