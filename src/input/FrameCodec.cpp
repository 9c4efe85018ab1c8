// FrameCodec: what differs between compressed formats whose text lies in independent frames.
#include "input/FrameCodec.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "os/Threads.h"

namespace quorvane {

bool learnFrameSizes(FrameCodec& codec, ByteSource& compressed,
                     const std::vector<std::size_t>& frames, unsigned threads,
                     std::vector<std::uint64_t>& sizes, std::vector<char>* textStart) {
    sizes.resize(codec.frameCount());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex thrownMutex;
    std::exception_ptr thrown;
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
            const std::lock_guard lock(thrownMutex);
            thrown = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    const auto wanted = std::min<std::size_t>(threads, frames.size());
    for (std::size_t t = 0; t < wanted; ++t) {
        std::optional<std::thread> worker = startThread(work);
        if (!worker) break;
        workers.push_back(std::move(*worker));
    }
    if (workers.empty()) work();
    for (std::thread& worker : workers)
        worker.join();
    if (thrown) std::rethrow_exception(thrown);
    return !failed;
}

}  // namespace quorvane
