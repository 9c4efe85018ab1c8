// The one choice between reading a compressed file by its frames and decoding it as a stream.
#include "input/frames/FramedText.h"

#include "input/RandomAccessInput.h"
#include "input/frames/FrameSource.h"
#include "os/Threads.h"

namespace quorvane {

std::unique_ptr<ByteSource> framedOrStreamed(std::unique_ptr<ProgressSource> compressed,
                                             FrameFinder findFrames, StreamReader streamReader) {
    if (readsAtInParallel(*compressed)) {
        const unsigned threads = threadsFor(kMaximumLoadThreads);
        FrameSizes sizes;
        if (std::unique_ptr<FrameCodec> codec = findFrames(*compressed, threads, sizes)) {
            compressed->countPositionalReads(true);
            return std::make_unique<FrameSource>(std::move(compressed), std::move(codec), sizes,
                                                 threads);
        }
    }
    return streamReader(std::move(compressed));
}

}  // namespace quorvane
