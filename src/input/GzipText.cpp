// How the text of a gzip input is read: a BGZF file's members in parallel.
#include "input/GzipText.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "input/BgzfMemberCodec.h"
#include "input/BgzfMembers.h"
#include "input/FramedText.h"
#include "input/GzipSource.h"

namespace quorvane {

std::unique_ptr<FrameCodec> bgzfMembers(ByteSource& compressed, unsigned threads,
                                        FrameSizes& sizes) {
    std::optional<std::vector<BgzfMember>> members = findBgzfMembers(compressed);
    if (!members) return nullptr;
    const auto holdsText = [](const BgzfMember& member) { return member.decodedSize > 0; };
    // Empty members do not count: decoded sizes 500, 0 are streamed, while 500, 300, 0 go on as
    // frames.
    if (std::count_if(members->begin(), members->end(), holdsText) < 2) return nullptr;
    auto codec = std::make_unique<BgzfMemberCodec>(std::move(*members));
    sizes.sizes.clear();
    std::vector<std::size_t> empty;
    for (std::size_t i = 0; i < codec->frameCount(); ++i) {
        const std::uint64_t size = codec->members()[i].decodedSize;
        // A null from here on may leave `sizes` partly filled, so it is meaningful only with a
        // codec.
        if (size > kDecodedFrameMost) return nullptr;
        sizes.sizes.push_back(size);
        if (size == 0) empty.push_back(i);
    }
    // The trailers' sizes are proved by the decoding that reads them, but a member taken to
    // be empty is never read: those are decoded now.
    sizes.guessed = true;
    std::vector<std::uint64_t> learnt;
    // Only success matters: `learnt` is dropped, and a failure rejects the whole file as frames.
    if (!learnFrameSizes(*codec, compressed, empty, threads, learnt)) return nullptr;
    return codec;
}

std::unique_ptr<ByteSource> gzipText(std::unique_ptr<ProgressSource> compressed) {
    return framedOrStreamed(std::move(compressed), bgzfMembers,
                            [](std::unique_ptr<ByteSource> stream) -> std::unique_ptr<ByteSource> {
                                return std::make_unique<GzipSource>(std::move(stream));
                            });
}

}  // namespace quorvane
