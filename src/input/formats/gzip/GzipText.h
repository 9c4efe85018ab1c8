// How the text of a gzip input is read: a BGZF file's members in parallel.
#pragma once

#include <memory>

#include "input/ByteSource.h"
#include "input/ProgressSource.h"
#include "input/frames/FrameCodec.h"

namespace quorvane {

// The text of the gzip data in `compressed`. A BGZF file read at any offset (its members'
// sizes are in their headers) is read by several threads (a FrameSource of its members); any
// other gzip input is decoded front to back (GzipSource), as is a BGZF file one of whose
// members does not decode to the size its trailer gives.
std::unique_ptr<ByteSource> gzipText(std::unique_ptr<ProgressSource> compressed);

// The members of a BGZF file and their sizes (from their trailers, checked as they are
// decoded), for `threads` readers; nothing for another gzip file or fewer than two members
// that hold text.
std::unique_ptr<FrameCodec> bgzfMembers(ByteSource& compressed, unsigned threads,
                                        FrameSizes& sizes);

}  // namespace quorvane
