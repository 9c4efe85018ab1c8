// GzipSource: gzip input, every member in turn.
#pragma once

#include <memory>

#include "input/formats/DecompressingSource.h"
#include "input/formats/DeflateDecoder.h"

namespace quorvane {

// The text of a gzip file: every member, one after the other, to the end of the data, and
// zero bytes after the last one (padding, which gzip passes over quietly). Anything else
// after a member that is not another member is corrupt data.
//
// The members are inflated as DeflateDecoder inflates them; one whose header sets flags zlib
// refuses is zlib's too. Text, errors and where they fall are zlib's.
class GzipSource final : public DecompressingSource {
  public:
    explicit GzipSource(std::unique_ptr<ByteSource> compressed, Inflater inflater = Inflater::Isal);

  private:
    // `compressed` is taken by reference, so that `replay` is known before it moves.
    GzipSource(ByteSource& replay, std::unique_ptr<ByteSource>&& compressed, Inflater inflater);
};

}  // namespace quorvane
