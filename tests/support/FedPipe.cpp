// Fills a pipe from a thread of its own, in pieces, and closes it or holds it open.
#include "support/FedPipe.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <utility>

namespace quorvane::testing {

FedPipe::FedPipe(std::string bytes, std::size_t piece, AfterTheBytes after) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    readEnd_ = ends[0];
    piece = std::max<std::size_t>(piece, 1);
    writer_ = std::thread([this, bytes = std::move(bytes), piece, after, out = ends[1]] {
        // A reader that goes early ends the writes, not the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t size = std::min(piece, bytes.size() - at);
            if (::write(out, bytes.data() + at, size) != static_cast<ssize_t>(size)) break;
        }
        if (after == AfterTheBytes::StaySilent) {
            std::unique_lock lock(mutex_);
            silenceEnded_.wait(lock, [this] { return ended_; });
        }
        ::close(out);
    });
}

FedPipe::~FedPipe() {
    endSilence();
    writer_.join();
    if (readEnd_ >= 0) ::close(readEnd_);
}

int FedPipe::release() {
    return std::exchange(readEnd_, -1);
}

void FedPipe::endSilence() {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    silenceEnded_.notify_all();
}

}  // namespace quorvane::testing
