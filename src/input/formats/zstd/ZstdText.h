// How the text of a Zstandard input is read: its frames in parallel where they allow it.
#pragma once

#include <memory>

#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// The text of the Zstandard data in `compressed`. A file of several frames, each of which
// decodes, is read at any offset by several threads (a FrameSource); any other input
// (one frame, a pipe, data that fails to decode somewhere) is decoded front to back
// (ZstdSource), where a failure is found where a reader of the stream finds it.
// `compressed` counts the compressed bytes either way reads.
std::unique_ptr<ByteSource> zstdText(std::unique_ptr<ProgressSource> compressed);

// The frames of `compressed` and their sizes (guessed from the first where the headers do
// not give them), for `threads` readers; nothing for a file of one frame or frames that are
// not sound.
std::unique_ptr<FrameCodec> zstdFrames(ByteSource& compressed, unsigned threads, FrameSizes& sizes);

}  // namespace quorvane
