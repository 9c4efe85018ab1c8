// Creates, renames and removes temporary files, and removes them all on a terminating signal.
#include "os/TemporaryFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "os/SystemCalls.h"

namespace quorvane {

namespace {

constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNameAttempts = 64;
constexpr std::string_view kNameMarker = ".quorvane-";
constexpr std::string_view kNameAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;

sigset_t terminatingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kTerminatingSignals)
        sigaddset(&set, signal);
    return set;
}

std::uint64_t randomBits() {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) {
        return bits;
    }
    // Without the kernel's generator a clash is only less unlikely; O_EXCL still refuses it.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ULL ^
           static_cast<std::uint64_t>(now.tv_sec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
}

std::string randomLetters() {
    std::uint64_t bits = randomBits();
    std::string letters;
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        letters.push_back(kNameAlphabet[bits % kNameAlphabet.size()]);
        bits /= kNameAlphabet.size();
    }
    return letters;
}

}  // namespace

TerminatingSignalBlock::TerminatingSignalBlock() {
    const sigset_t set = terminatingSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

TerminatingSignalBlock::~TerminatingSignalBlock() {
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

// The handlers can only reach static storage, so the one list of live temporary files of the
// process stands here. It is changed only inside a TerminatingSignalBlock, and a handler
// only runs outside one (threads that live on beside the list are started inside one), so a
// handler never sees it half-changed.
class TemporaryFileList {
  public:
    static void add(TemporaryFile& file) {
        file.previous_ = nullptr;
        file.next_ = head_;
        if (head_ != nullptr) head_->previous_ = &file;
        head_ = &file;
    }
    static void remove(TemporaryFile& file) {
        if (file.previous_ != nullptr) {
            file.previous_->next_ = file.next_;
        } else {
            head_ = file.next_;
        }
        if (file.next_ != nullptr) file.next_->previous_ = file.previous_;
        file.previous_ = file.next_ = nullptr;
    }
    // Async-signal-safe: unlink only.
    static void unlinkAll() {
        for (TemporaryFile* file = head_; file != nullptr; file = file->next_)
            ::unlink(file->path_.c_str());
    }

  private:
    static inline TemporaryFile* volatile head_ = nullptr;
};

namespace {

extern "C" void removeTemporaryFilesAndEnd(int signal) {
    const int savedErrno = errno;
    TemporaryFileList::unlinkAll();
    // The default action then ends the process with this signal, as if never caught.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    errno = savedErrno;
}

}  // namespace

std::string TemporaryFile::namePrefixFor(std::string_view target) {
    const std::size_t slash = target.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : target.substr(0, slash + 1);
    const std::string_view name =
        slash == std::string_view::npos ? target : target.substr(slash + 1);
    std::string prefix(folder);
    prefix += '.';
    prefix += name;
    prefix += kNameMarker;
    return prefix;
}

TemporaryFile::TemporaryFile(const std::string& target, mode_t mode) {
    const std::string prefix = namePrefixFor(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = prefix + randomLetters();
        const TerminatingSignalBlock block;
        descriptor_ = openRetrying(candidate.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (descriptor_ >= 0) {
            error_ = 0;
            path_ = std::move(candidate);
            TemporaryFileList::add(*this);
            listed_ = true;
            return;
        }
        error_ = errno;
        if (error_ != EEXIST && error_ != EINTR) return;
    }
}

TemporaryFile::~TemporaryFile() {
    remove();
}

bool TemporaryFile::closeDescriptor() {
    if (descriptor_ < 0) return true;
    // Linux frees the descriptor even when close fails; retrying could close another file.
    const bool closed = ::close(descriptor_) == 0;
    if (!closed) error_ = errno;
    descriptor_ = -1;
    return closed;
}

bool TemporaryFile::renameTo(const std::string& target) {
    if (!listed_) return false;
    {
        const TerminatingSignalBlock block;
        if (::rename(path_.c_str(), target.c_str()) == 0) {
            unlist();
            closeDescriptor();
            return true;
        }
        error_ = errno;
    }
    remove();
    return false;
}

void TemporaryFile::remove() {
    closeDescriptor();
    if (!listed_) return;
    const TerminatingSignalBlock block;
    ::unlink(path_.c_str());
    unlist();
}

void TemporaryFile::unlist() {
    TemporaryFileList::remove(*this);
    listed_ = false;
}

void TemporaryFile::removeOnTerminatingSignals() {
    struct sigaction action {};
    action.sa_handler = removeTemporaryFilesAndEnd;
    action.sa_mask = terminatingSignals();
    for (const int signal : kTerminatingSignals) {
        // A signal that the caller's parent set to be ignored stays ignored, as a shell's
        // background jobs expect for SIGINT.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace quorvane
