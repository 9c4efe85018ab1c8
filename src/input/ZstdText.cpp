#include "input/ZstdText.h"

#include <optional>
#include <vector>

#include "input/ZstdFrameSource.h"
#include "input/ZstdFrames.h"
#include "input/ZstdSource.h"
#include "os/Threads.h"

namespace quorvane {

std::unique_ptr<ByteSource> zstdText(std::unique_ptr<ProgressSource> compressed) {
    if (compressed->readsAtInParallel()) {
        std::optional<std::vector<ZstdFrame>> frames = findZstdFrames(*compressed);
        std::optional<FrameSizes> sizes;
        const unsigned threads = threadsFor(kMaximumLoadThreads);
        if (frames && frames->size() > 1) sizes = frameSizes(*compressed, *frames, threads, true);
        if (sizes) {
            compressed->countPositionalReads(true);
            return std::make_unique<ZstdFrameSource>(std::move(compressed), std::move(*frames),
                                                     *sizes, threads);
        }
    }
    return std::make_unique<ZstdSource>(std::move(compressed));
}

}  // namespace quorvane
