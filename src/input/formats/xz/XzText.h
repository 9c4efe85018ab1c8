// How the text of an xz input is read: its blocks in parallel where its indexes allow it.
#pragma once

#include <memory>

#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// The text of the xz data in `compressed`. A file of several blocks whose streams' indexes
// are sound is read at any offset by several threads (a FrameSource), each block decoded
// alone; any other input (one block, a pipe, a cut file or a damaged index, a block that fails
// to decode) is decoded front to back (XzSource), where a failure is found where a reader of
// the stream finds it. `compressed` counts the compressed bytes either way reads.
std::unique_ptr<ByteSource> xzText(std::unique_ptr<ProgressSource> compressed);

// The blocks of `compressed` and their sizes, from its indexes; nothing for a file of one
// block, blocks whose text is over kDecodedFrameMost, or a file whose indexes are not sound.
std::unique_ptr<FrameCodec> xzBlocks(ByteSource& compressed, unsigned threads, FrameSizes& sizes);

}  // namespace quorvane
