// FrameCodec: what differs between compressed formats whose text lies in independent frames.
#include "input/FrameCodec.h"

#include <algorithm>
#include <atomic>

#include "os/WorkerPool.h"

namespace quorvane {

bool learnFrameSizes(FrameCodec& codec, ByteSource& compressed,
                     const std::vector<std::size_t>& frames, unsigned threads,
                     std::vector<std::uint64_t>& sizes, std::vector<char>* textStart) {
    sizes.resize(codec.frameCount());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    // A worker that throws stops the others early too.
    const auto work = [&] {
        try {
            std::vector<char> scratch;
            for (std::size_t k; !failed && (k = next.fetch_add(1)) < frames.size();) {
                const std::size_t frame = frames[k];
                const std::optional<std::uint64_t> size =
                    codec.countDecodedBytes(compressed, frame, scratch);
                if (!size) {
                    failed = true;
                    break;
                }
                sizes[frame] = *size;
                if (frame == 0 && textStart != nullptr) {
                    const auto kept =
                        static_cast<std::size_t>(std::min<std::uint64_t>(*size, kKeptTextStart));
                    textStart->assign(scratch.data(), scratch.data() + kept);
                }
            }
        } catch (...) {
            failed = true;
            throw;
        }
    };
    // What a worker throws is thrown by wait, once every worker is back.
    WorkerPool workers(static_cast<unsigned>(std::min<std::size_t>(threads, frames.size())));
    for (unsigned t = 0; t < std::max(workers.threadCount(), 1U); ++t)
        workers.submit(work);
    workers.wait();
    return !failed;
}

}  // namespace quorvane
