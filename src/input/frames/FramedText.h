// The one choice between reading a compressed file by its frames and decoding it as a stream.
#pragma once

#include <memory>

#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// Finds the frames of a file and their sizes for `threads` readers; nothing when it cannot
// be read by frames.
using FrameFinder = std::unique_ptr<FrameCodec> (*)(ByteSource& compressed, unsigned threads,
                                                    FrameSizes& sizes);
// The text of a compressed stream decoded front to back.
using StreamReader = std::unique_ptr<ByteSource> (*)(std::unique_ptr<ByteSource> compressed);

// A file read at any offset whose frames `findFrames` finds is read by several threads (a
// FrameSource), its positional reads counted by `compressed`; any other input is read by
// `streamReader`, front to back.
std::unique_ptr<ByteSource> framedOrStreamed(std::unique_ptr<ProgressSource> compressed,
                                             FrameFinder findFrames, StreamReader streamReader);

}  // namespace quorvane
