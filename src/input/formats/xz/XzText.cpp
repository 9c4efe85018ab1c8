// How the text of an xz input is read: its blocks in parallel where its indexes allow it.
#include "input/formats/xz/XzText.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "input/formats/xz/XzBlockCodec.h"
#include "input/formats/xz/XzBlocks.h"
#include "input/formats/xz/XzSource.h"
#include "input/frames/FramedText.h"

namespace quorvane {

std::unique_ptr<FrameCodec> xzBlocks(ByteSource& compressed, unsigned /*threads*/,
                                     FrameSizes& sizes) {
    std::optional<std::vector<XzBlock>> blocks = findXzBlocks(compressed);
    if (!blocks || blocks->size() <= 1) return nullptr;
    const bool fits = std::all_of(blocks->begin(), blocks->end(), [](const XzBlock& block) {
        return block.decodedSize <= kDecodedFrameMost;
    });
    if (!fits) return nullptr;
    sizes.sizes.clear();
    for (const XzBlock& block : *blocks)
        sizes.sizes.push_back(block.decodedSize);
    sizes.guessed = false;
    auto codec = std::make_unique<XzBlockCodec>(std::move(*blocks));
    // No read ever asks for the text of an empty block, so it is decoded here: damage there
    // would otherwise go unseen.
    std::vector<char> scratch;
    for (std::size_t block = 0; block < codec->frameCount(); ++block) {
        if (sizes.sizes[block] == 0 && codec->countDecodedBytes(compressed, block, scratch) != 0U) {
            return nullptr;
        }
    }
    return codec;
}

std::unique_ptr<ByteSource> xzText(std::unique_ptr<ProgressSource> compressed) {
    return framedOrStreamed(std::move(compressed), xzBlocks,
                            [](std::unique_ptr<ByteSource> stream) -> std::unique_ptr<ByteSource> {
                                return std::make_unique<XzSource>(std::move(stream));
                            });
}

}  // namespace quorvane
