// How the text of a Zstandard input is read: its frames in parallel where they allow it.
#pragma once

#include <memory>

#include "input/ByteSource.h"
#include "input/ProgressSource.h"

namespace quorvane {

// The text of the Zstandard data in `compressed`. A file of several frames, each of which
// decodes, is read at any offset by several threads (ZstdFrameSource); any other input
// (one frame, a pipe, data that fails to decode somewhere) is decoded front to back
// (ZstdSource), where a failure is found where a reader of the stream finds it.
// `compressed` counts the compressed bytes either way reads.
std::unique_ptr<ByteSource> zstdText(std::unique_ptr<ProgressSource> compressed);

}  // namespace quorvane
