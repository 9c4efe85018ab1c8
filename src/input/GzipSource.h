// GzipSource: gzip input, every member in turn.
#pragma once

#include <memory>

#include "input/DecompressingSource.h"

namespace quorvane {

// The text of a gzip file: every member, one after the other, to the end of the data, and
// zero bytes after the last one (padding, which gzip passes over quietly). Anything else
// after a member that is not another member is corrupt data.
//
// ISA-L inflates the members; zlib only where its verdict would differ from ISA-L's: a member
// ISA-L finds damaged or cut short is decoded again by zlib from its start, past the text
// already given (ISA-L's last 64 KiB of text are held back until the member's check passes),
// and so is one whose header sets flags zlib refuses. Text, errors and where they fall are
// zlib's.
enum class GzipInflater { Isal, Zlib };

class GzipSource final : public DecompressingSource {
  public:
    explicit GzipSource(std::unique_ptr<ByteSource> compressed,
                        GzipInflater inflater = GzipInflater::Isal);

  private:
    // `compressed` is taken by reference, so that `replay` is known before it moves.
    GzipSource(ByteSource& replay, std::unique_ptr<ByteSource>&& compressed, GzipInflater inflater);
};

}  // namespace quorvane
