#include "input/ZstdText.h"

#include <optional>
#include <vector>

#include "input/FrameSource.h"
#include "input/ZstdFrameCodec.h"
#include "input/ZstdFrames.h"
#include "input/ZstdSource.h"
#include "os/Threads.h"

namespace quorvane {

std::unique_ptr<FrameCodec> zstdFrames(ByteSource& compressed, unsigned threads,
                                       FrameSizes& sizes) {
    std::optional<std::vector<ZstdFrame>> frames = findZstdFrames(compressed);
    if (!frames || frames->size() <= 1) return nullptr;
    auto codec = std::make_unique<ZstdFrameCodec>(std::move(*frames));
    std::optional<FrameSizes> found = frameSizes(*codec, compressed, threads, true);
    if (!found) return nullptr;
    sizes = std::move(*found);
    return codec;
}

std::unique_ptr<ByteSource> zstdText(std::unique_ptr<ProgressSource> compressed) {
    if (compressed->readsAtInParallel()) {
        const unsigned threads = threadsFor(kMaximumLoadThreads);
        FrameSizes sizes;
        if (std::unique_ptr<FrameCodec> codec = zstdFrames(*compressed, threads, sizes)) {
            compressed->countPositionalReads(true);
            return std::make_unique<FrameSource>(std::move(compressed), std::move(codec), sizes,
                                                 threads);
        }
    }
    return std::make_unique<ZstdSource>(std::move(compressed));
}

}  // namespace quorvane
