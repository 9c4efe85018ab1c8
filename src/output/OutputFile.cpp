// Opens, writes, completes and commits an output file.
#include "output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/SystemCalls.h"
#include "os/UnlinkedFile.h"

namespace quorvane {

namespace {

constexpr mode_t kNewFileMode = 0666;  // less the umask, as for any file a program creates
constexpr mode_t kPrivateMode = 0600;  // until the replaced file's bits are set
constexpr mode_t kPermissionBits = 0777;

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renaming over such a file would leave the process's own stream writing to a file that no
// longer has the name.
bool isStandardOutputOrError(const struct stat& file) {
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat status {};
        if (::fstat(stream, &status) == 0 && isSameFile(status, file)) return true;
    }
    return false;
}

bool isSymbolicLink(const std::string& name) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The file that the rename must replace: the one a symbolic link leads to, not the link.
std::optional<std::string> replacedPath(const std::string& name) {
    if (!isSymbolicLink(name)) return name;
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string path(resolved);
    std::free(resolved);
    return path;
}

// Errors for which the old way, writing in place, may still work and is what the user had:
// among them a folder with no free inode, where the existing file needs none.
bool refusesOnlyTheTemporaryFile(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG ||
           error == ENOSPC || error == EDQUOT;
}

}  // namespace

std::optional<OutputFile::Found> OutputFile::lookUp(const std::string& fileName) {
    // A name that ends in a slash can only be a folder, which in-place opening reports.
    if (fileName.empty() || fileName.back() == '/') return std::nullopt;
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) || isStandardOutputOrError(existing) ||
            ::faccessat(AT_FDCWD, fileName.c_str(), W_OK, AT_EACCESS) != 0) {
            return std::nullopt;
        }
        std::optional<std::string> path = replacedPath(fileName);
        if (!path) return std::nullopt;
        return Found{std::move(*path), existing};
    }
    if (errno == ENOENT && !isSymbolicLink(fileName)) return Found{fileName, std::nullopt};
    return std::nullopt;
}

OutputFile::OutputFile(const std::string& fileName, Opening opening)
    : fileName_(fileName), target_(fileName), found_(lookUp(fileName)) {
    bool tryInPlace = true;
    if (found_ && found_->existing) {
        target_ = found_->target;
        tryInPlace = openReplacement(*found_->existing);
    } else if (found_) {
        temporary_.emplace(fileName, kNewFileMode);
        if (temporary_->descriptor() >= 0) {
            descriptor_ = temporary_->descriptor();
            tryInPlace = false;
        } else {
            // A missing or read-only folder: opening in place gives the error it always gave.
            temporary_.reset();
        }
    }
    if (tryInPlace && opening == Opening::InPlaceIfNeeded) openInPlace(fileName);
}

bool OutputFile::findsTargetAsItWas() const {
    if (!found_ || !temporary_) return false;
    const std::optional<Found> now = lookUp(fileName_);
    if (!now || now->target != found_->target ||
        now->existing.has_value() != found_->existing.has_value()) {
        return false;
    }
    if (!now->existing) return true;
    const struct stat& was = *found_->existing;
    const struct stat& is = *now->existing;
    return isSameFile(was, is) && was.st_mode == is.st_mode && was.st_uid == is.st_uid &&
           was.st_gid == is.st_gid;
}

// Creates the temporary file that is to replace the regular file `existing`. False: it is
// written in place instead; true: the temporary file is open, or the output cannot be opened.
bool OutputFile::openReplacement(const struct stat& existing) {
    temporary_.emplace(target_, kPrivateMode);
    const int descriptor = temporary_->descriptor();
    if (descriptor < 0) {
        const int error = temporary_->error();
        temporary_.reset();
        return refusesOnlyTheTemporaryFile(error);
    }
    struct stat created {};
    bool keepsAttributes = ::fstat(descriptor, &created) == 0;
    if (keepsAttributes &&
        (created.st_uid != existing.st_uid || created.st_gid != existing.st_gid)) {
        keepsAttributes = ::fchown(descriptor, existing.st_uid, existing.st_gid) == 0;
    }
    keepsAttributes =
        keepsAttributes && ::fchmod(descriptor, existing.st_mode & kPermissionBits) == 0;
    if (!keepsAttributes) {
        temporary_.reset();
        return true;
    }
    descriptor_ = descriptor;
    return false;
}

// A regular file keeps its bytes until the copy is complete: the copy is held in a file with
// no name in $TMPDIR meanwhile. Where none can be made there, it is written in place at once.
void OutputFile::openInPlace(const std::string& fileName) {
    const int opened = openRetrying(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (opened < 0) return;
    struct stat status {};
    if (::fstat(opened, &status) == 0 && S_ISREG(status.st_mode)) {
        heldFor_ = opened;
        descriptor_ = openUnlinkedFile(temporaryFolder());
        if (descriptor_ >= 0) return;
        heldFor_ = -1;
        if (::ftruncate(opened, 0) != 0) failed_ = true;
    }
    descriptor_ = opened;
}

// The one step of an output written in place that can leave it neither old nor new: the held
// copy written over the old bytes. Space is claimed first, so that a full disk stops it before
// it starts, and SIGINT, SIGTERM and SIGHUP wait until it is over.
bool OutputFile::copyHeldOver() {
    const off_t size = ::lseek(descriptor_, 0, SEEK_END);
    if (size < 0) return false;
    const TerminatingSignalBlock block;
    if (size > 0 && ::fallocate(heldFor_, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    const auto total = static_cast<std::uint64_t>(size);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kOutputBufferSize);
    std::uint64_t at = 0;
    while (at < total) {
        std::size_t got = 0;
        if (readSomeAt(descriptor_, at, buffer.get(), kOutputBufferSize, got) != ReadResult::Data ||
            !writeAllAt(heldFor_, at, buffer.get(), got)) {
            return false;
        }
        at += got;
    }
    return ::ftruncate(heldFor_, size) == 0;
}

OutputFile::~OutputFile() {
    abandon();
}

std::string OutputFile::temporaryName() const {
    return temporary_ ? temporary_->path() : std::string();
}

void OutputFile::write(const char* data, std::size_t size) {
    if (descriptor_ < 0) {
        failed_ = true;
        return;
    }
    completed_ = false;
    buffered_.write(data, size,
                    [this](const char* full, std::size_t count) { store(full, count); });
}

void OutputFile::store(const char* data, std::size_t size) {
    if (!failed_ && !writeAll(descriptor_, data, size)) failed_ = true;
}

void OutputFile::flush() {
    buffered_.flush([this](const char* data, std::size_t count) { store(data, count); });
}

bool OutputFile::complete() {
    if (descriptor_ < 0 || done_) {
        failed_ = true;
        return false;
    }
    flush();
    if (temporary_ && !failed_) startStoring();
    completed_ = !failed_;
    return completed_;
}

// The rename is not held up by waiting for the disk: like any program that writes a file,
// the output is left to the system to store. Starting that now takes it off the rename, which
// otherwise starts it for a file that replaces another.
void OutputFile::startStoring() {
#ifdef SYNC_FILE_RANGE_WRITE
    if (::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE) != 0 && errno == EIO) {
        failed_ = true;
    }
#endif
}

bool OutputFile::commit(BackgroundCloser* closer) {
    if (done_) return !failed_;
    if (descriptor_ < 0) {
        done_ = true;
        failed_ = true;
        return false;
    }
    if (!completed_) complete();
    done_ = true;
    if (!temporary_) {
        if (heldFor_ >= 0 && !failed_ && !copyHeldOver()) failed_ = true;
        closeInPlace();
        return !failed_;
    }
    descriptor_ = -1;
    if (!temporary_->closeDescriptor()) failed_ = true;
    if (failed_) {
        temporary_->remove();
        return false;
    }
    const int replaced = closer != nullptr && found_ && found_->existing ? holdReplaced() : -1;
    if (!temporary_->renameTo(target_)) failed_ = true;
    if (replaced >= 0) closer->close(replaced);
    return !failed_;
}

// A descriptor that keeps the file under the target's name in being after the rename, so that
// it is freed when that descriptor is closed, not by the rename; -1 when there is none.
int OutputFile::holdReplaced() const {
#ifdef O_PATH
    return openRetrying(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
    return -1;
#endif
}

void OutputFile::abandon() {
    if (done_) return;
    done_ = true;
    if (descriptor_ < 0) return;
    if (temporary_) {
        descriptor_ = -1;
        temporary_->remove();
        return;
    }
    flush();
    closeInPlace();
}

// A held copy not yet written over the old bytes is dropped with its file.
void OutputFile::closeInPlace() {
    if (::close(descriptor_) != 0 && heldFor_ < 0) failed_ = true;
    descriptor_ = -1;
    if (heldFor_ >= 0 && ::close(heldFor_) != 0) failed_ = true;
    heldFor_ = -1;
}

}  // namespace quorvane
