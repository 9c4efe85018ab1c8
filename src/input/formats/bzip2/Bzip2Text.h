// How the text of a bzip2 input is read: its blocks in parallel where they allow it.
#pragma once

#include <memory>

#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// The text of the bzip2 data in `compressed`. A file read at any offset whose blocks are all
// found is read by several threads (a FrameSource of its blocks, which learns their sizes at
// the first read); any other input (a pipe, one block) is decoded front to back
// (Bzip2Source), and so is a file whose blocks do not all decode, where a failure is found
// where a reader of the stream finds it.
// `compressed` counts the compressed bytes either way reads.
std::unique_ptr<ByteSource> bzip2Text(std::unique_ptr<ProgressSource> compressed);

// The blocks of `compressed` with their decoded sizes, learnt by decoding each on up to
// `threads` threads; nothing for a file of one block or blocks that do not all decode.
std::unique_ptr<FrameCodec> bzip2Blocks(ByteSource& compressed, unsigned threads,
                                        FrameSizes& sizes);

}  // namespace quorvane
