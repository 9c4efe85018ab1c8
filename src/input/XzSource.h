// The xz input kind: the text of a .xz file, all its streams, and of the two older formats of
// the same coder that xz reads too: lzip's .lz and LZMA Utils' .lzma.
#pragma once

#include <memory>

#include "input/DecompressingSource.h"

namespace quorvane {

// The magic number that begins every lzip member.
inline constexpr char kLzipMagic[] = {'L', 'Z', 'I', 'P'};

// How the coder's data is wrapped.
enum class LzmaContainer {
    // Every stream, one after the other, with the stream padding the format allows between
    // and after them (zero bytes, four at a time), to the end of the data. Anything else after
    // a stream is corrupt data, as is a stream whose check does not match.
    Xz,
    // Every member, one after the other; the format lets other data follow the last member,
    // and that is not read.
    Lzip,
    // One stream, to the end of the data: anything after it is corrupt data.
    LzmaAlone,
};

// The threads an xz stream's blocks are decoded on: as many as the load may keep busy.
inline constexpr unsigned kXzThreadsOfTheLoad = 0;

// Front-to-back reads of an xz file decode the blocks that hold their sizes in their headers
// (as every multi-threaded xz writes them) on up to `threads` threads at once, and the others
// front to back; the text, and where damage stops it, are those of the one-thread decoder.
// Positional reads, lzip and .lzma are decoded on one thread.
class XzSource final : public DecompressingSource {
  public:
    explicit XzSource(std::unique_ptr<ByteSource> compressed,
                      LzmaContainer container = LzmaContainer::Xz,
                      unsigned threads = kXzThreadsOfTheLoad);

  private:
    // `compressed` is taken by reference, so that `replay` is known before it moves.
    XzSource(ByteSource& replay, std::unique_ptr<ByteSource>&& compressed, LzmaContainer container,
             unsigned threads);
};

}  // namespace quorvane
