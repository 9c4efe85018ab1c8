#include "input/ZstdText.h"

#include <optional>
#include <vector>

#include "input/ReadAheadSource.h"
#include "input/ZstdFrameSource.h"
#include "input/ZstdFrames.h"
#include "input/ZstdSource.h"
#include "os/Threads.h"

namespace quorvane {

std::unique_ptr<ByteSource> zstdText(std::unique_ptr<ProgressSource> compressed) {
    std::unique_ptr<ByteSource> text;
    if (compressed->readsAtInParallel()) {
        std::optional<std::vector<ZstdFrame>> frames = findZstdFrames(*compressed);
        std::optional<std::vector<std::uint64_t>> sizes;
        if (frames && frames->size() > 1) {
            sizes = decodedFrameSizes(*compressed, *frames, threadsFor(kMaximumLoadThreads));
        }
        if (sizes) {
            compressed->countPositionalReads(true);
            text = std::make_unique<ZstdFrameSource>(std::move(compressed), std::move(*frames),
                                                     *sizes);
        }
    }
    if (!text) text = std::make_unique<ZstdSource>(std::move(compressed));
    return std::make_unique<ReadAheadSource>(std::move(text));
}

}  // namespace quorvane
