#include "input/Bzip2Text.h"

#include <numeric>
#include <optional>
#include <vector>

#include "input/Bzip2BlockCodec.h"
#include "input/Bzip2Blocks.h"
#include "input/Bzip2Source.h"
#include "input/FrameSource.h"
#include "os/Threads.h"

namespace quorvane {

std::unique_ptr<FrameCodec> bzip2Blocks(ByteSource& compressed, unsigned threads,
                                        FrameSizes& sizes) {
    std::optional<std::vector<Bzip2Block>> blocks = findBzip2Blocks(compressed);
    if (!blocks || blocks->size() <= 1) return nullptr;
    auto codec = std::make_unique<Bzip2BlockCodec>(std::move(*blocks));
    std::vector<std::size_t> every(codec->frameCount());
    std::iota(every.begin(), every.end(), std::size_t{0});
    if (!learnFrameSizes(*codec, compressed, every, threads, sizes.sizes)) return nullptr;
    sizes.guessed = false;
    return codec;
}

std::unique_ptr<ByteSource> bzip2Text(std::unique_ptr<ProgressSource> compressed) {
    if (compressed->readsAtInParallel()) {
        const unsigned threads = threadsFor(kMaximumLoadThreads);
        FrameSizes sizes;
        if (std::unique_ptr<FrameCodec> codec = bzip2Blocks(*compressed, threads, sizes)) {
            compressed->countPositionalReads(true);
            return std::make_unique<FrameSource>(std::move(compressed), std::move(codec), sizes,
                                                 threads);
        }
    }
    return std::make_unique<Bzip2Source>(std::move(compressed));
}

}  // namespace quorvane
