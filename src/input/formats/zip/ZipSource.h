// The zip input kind's text: the chosen entries of an archive, inflated one after the other.
#pragma once

#include <memory>
#include <vector>

#include "input/formats/DecompressingSource.h"
#include "input/formats/DeflateDecoder.h"
#include "input/formats/zip/ZipArchive.h"

namespace quorvane {

// The text of the entries of a zip archive, one after the other, as unzip -p prints them.
// `stored` gives the entries' stored bytes end to end (a ZipArchive); each entry is stored
// or deflated, inflated as DeflateDecoder inflates members. An entry whose size or CRC-32
// differs from what the central directory says is corrupt data.
class ZipSource final : public DecompressingSource {
  public:
    ZipSource(std::unique_ptr<ByteSource> stored, const std::vector<ZipEntry>& entries,
              Inflater inflater = Inflater::Isal);

  private:
    // `stored` is taken by reference, so that `replay` is known before it moves.
    ZipSource(ByteSource& replay, std::unique_ptr<ByteSource>&& stored,
              const std::vector<ZipEntry>& entries, Inflater inflater);
};

}  // namespace quorvane
