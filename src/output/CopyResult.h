// How the copy of chosen ranges into an output went.
#pragma once

namespace quorvane {

enum class CopyResult {
    Copied,
    ReadError,
    InputEnded,  // the input ended before a range did: it is shorter than when it was indexed
};

}  // namespace quorvane
