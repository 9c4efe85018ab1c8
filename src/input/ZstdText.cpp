// How the text of a Zstandard input is read: its frames in parallel where they allow it.
#include "input/ZstdText.h"

#include <optional>
#include <vector>

#include "input/FramedText.h"
#include "input/ZstdFrameCodec.h"
#include "input/ZstdFrames.h"
#include "input/ZstdSource.h"

namespace quorvane {

std::unique_ptr<FrameCodec> zstdFrames(ByteSource& compressed, unsigned threads,
                                       FrameSizes& sizes) {
    std::optional<std::vector<ZstdFrame>> frames = findZstdFrames(compressed);
    if (!frames || frames->size() <= 1) return nullptr;
    auto codec = std::make_unique<ZstdFrameCodec>(std::move(*frames));
    // These sizes may be guesses, which `guessed` in the result tells.
    std::optional<FrameSizes> found = frameSizes(*codec, compressed, threads, true);
    if (!found) return nullptr;
    // Written only on success: where null is returned, the caller's `sizes` is untouched.
    sizes = std::move(*found);
    return codec;
}

std::unique_ptr<ByteSource> zstdText(std::unique_ptr<ProgressSource> compressed) {
    return framedOrStreamed(std::move(compressed), zstdFrames,
                            [](std::unique_ptr<ByteSource> stream) -> std::unique_ptr<ByteSource> {
                                return std::make_unique<ZstdSource>(std::move(stream));
                            });
}

}  // namespace quorvane
