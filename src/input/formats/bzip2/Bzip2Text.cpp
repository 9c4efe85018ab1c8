// How the text of a bzip2 input is read: its blocks in parallel where they allow it.
#include "input/formats/bzip2/Bzip2Text.h"

#include <numeric>
#include <optional>
#include <vector>

#include "input/RandomAccessInput.h"
#include "input/formats/bzip2/Bzip2BlockCodec.h"
#include "input/formats/bzip2/Bzip2Blocks.h"
#include "input/formats/bzip2/Bzip2Source.h"
#include "input/frames/FrameSource.h"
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

// The blocks' sizes are learnt at the load's first read, where its progress counts them: that
// decoding is a third of the whole run's work.
std::unique_ptr<ByteSource> bzip2Text(std::unique_ptr<ProgressSource> compressed) {
    if (readsAtInParallel(*compressed)) {
        std::optional<std::vector<Bzip2Block>> blocks = findBzip2Blocks(*compressed);
        if (blocks && blocks->size() > 1) {
            constexpr unsigned kPasses = 2;  // for the sizes, then for the games
            compressed->countPositionalReads(true, kPasses);
            return std::make_unique<FrameSource>(
                std::move(compressed), std::make_unique<Bzip2BlockCodec>(std::move(*blocks)),
                threadsFor(kMaximumLoadThreads));
        }
    }
    return std::make_unique<Bzip2Source>(std::move(compressed));
}

}  // namespace quorvane
