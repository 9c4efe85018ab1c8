// Loads a folder's files into one pool of games, several at once, joined in the listing's
// order, each under its own name.
#include "sampler/CollectionLoad.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include "core/ShownText.h"
#include "input/open/InputOpener.h"
#include "load/GameIndexer.h"
#include "load/ParallelIndexer.h"
#include "load/WatchedLoad.h"
#include "os/WorkerPool.h"
#include "pgn/PgnParser.h"

namespace quorvane {

namespace {

// Shows a collection's load as one: the bytes of the files loaded and of those being loaded
// are added up, the count of games likewise, and the line stays up from one file to the next.
// The files being loaded tell it of their progress from their own threads, one at a time.
class CollectionProgress final {
  public:
    CollectionProgress(LoadObserver& shown, std::uint64_t totalBytes, std::uint64_t files)
        : shown_(shown), totalBytes_(totalBytes), files_(files) {}

    void loading(std::size_t file, const LoadStatus& status) {
        const std::lock_guard lock(mutex_);
        loading_[file] = status;
        LoadStatus all;
        all.inputBytes = bytesDone_;
        all.games = gamesDone_;
        for (const auto& [index, each] : loading_) {
            all.inputBytes += each.inputBytes;
            // A file whose load does not count its games leaves the line without a count.
            all.games =
                all.games && each.games ? std::optional(*all.games + *each.games) : std::nullopt;
        }
        all.inputSize = totalBytes_;
        all.filesDone = filesDone_;
        all.files = files_;
        shown_.loading(all);
    }

    void fileDone(std::size_t file, std::uint64_t bytes, std::uint64_t games) {
        const std::lock_guard lock(mutex_);
        loading_.erase(file);
        bytesDone_ += bytes;
        gamesDone_ += games;
        ++filesDone_;
    }

  private:
    LoadObserver& shown_;
    std::uint64_t totalBytes_;
    std::uint64_t files_;
    std::mutex mutex_;
    std::map<std::size_t, LoadStatus> loading_;
    std::uint64_t bytesDone_ = 0;
    std::uint64_t gamesDone_ = 0;
    std::uint64_t filesDone_ = 0;
};

// What the load of one file tells: passed on as that file's progress within the collection's.
class FileProgress final : public LoadObserver {
  public:
    FileProgress(CollectionProgress& collection, std::size_t file)
        : collection_(collection), file_(file) {}
    void loading(const LoadStatus& status) override { collection_.loading(file_, status); }
    void loaded() override {}

  private:
    CollectionProgress& collection_;
    std::size_t file_;
};

std::uint64_t storedBytes(const CollectionSource& collection) {
    std::uint64_t total = 0;
    for (const std::string& name : collection.names()) {
        const std::optional<FileIdentity> file = identityOf(collection.folder() + '/' + name);
        if (file) total += file->size;
    }
    return total;
}

// One file of the collection, loaded alone into groups of its own, its games' ranges in its
// own offsets.
struct FileLoad {
    OpenedInput opened;
    // The file as it stood when it was opened.
    std::optional<FileIdentity> identity;
    EcoGroups groups;
    // What stopped its load, as printed.
    std::string diagnostics;
    // How its load ended; `ok` once it was read whole.
    LoadEnd end;
    bool ok = false;
    // A file that its own load reads on several threads waits for its turn, open.
    bool waitsForItsTurn = false;
    std::exception_ptr thrown;
    bool finished = false;
};

// The files of a collection loaded several at once on the worker pool, a few ahead of the
// one whose games are joined next, and joined in the listing's order. Each is open only from
// its load to its end (kept open when its load stopped, for the report); a file that loads in
// parallel parts on its own is loaded when its turn comes, alone.
class CollectionLoader {
  public:
    CollectionLoader(CollectionSource& collection, LoadObserver* observer, bool terminal)
        : collection_(collection),
          terminal_(terminal),
          loads_(collection.names().size()),
          pool_(poolThreads()),
          ahead_(pool_.threadCount() > 0 ? pool_.threadCount() : 1) {
        if (observer) progress_.emplace(*observer, storedBytes(collection), loads_.size());
    }
    ~CollectionLoader() { stopLoading(); }

    CollectionLoader(const CollectionLoader&) = delete;
    CollectionLoader& operator=(const CollectionLoader&) = delete;

    // The file at `index`, its load finished (and those after it started); the caller owns it
    // from then on.
    std::unique_ptr<FileLoad> take(std::size_t index) {
        while (submitted_ < loads_.size() && submitted_ < index + ahead_)
            submit(submitted_++);
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return loads_[index]->finished; });
        std::unique_ptr<FileLoad> file = std::move(loads_[index]);
        lock.unlock();
        if (file->thrown) std::rethrow_exception(file->thrown);
        if (file->waitsForItsTurn) loadOpened(*file, index);
        return file;
    }

    // No file not yet begun is loaded, and those being loaded are let finish: nothing is
    // told of them after this.
    void stopLoading() {
        stopping_ = true;
        pool_.wait();
    }

    std::string pathOf(std::size_t index) const {
        return collection_.folder() + '/' + collection_.names()[index];
    }
    std::string nameOf(std::size_t index) const {
        return collectionFileName(collection_.folder(), collection_.names()[index]);
    }

  private:
    void submit(std::size_t index) {
        loads_[index] = std::make_unique<FileLoad>();
        pool_.submit([this, index] {
            FileLoad& file = *loads_[index];
            try {
                if (!stopping_) openAndLoad(file, index);
            } catch (...) {
                file.thrown = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                file.finished = true;
            }
            finished_.notify_all();
        });
    }

    void openAndLoad(FileLoad& file, std::size_t index) {
        file.opened = openInput(pathOf(index), collection_.spoolFolder(), OpenedFor::LoadOnly);
        if (!file.opened.source) return;
        file.identity = file.opened.source->openedIdentity();
        // Its parts take the threads of a load of their own.
        if (ahead_ > 1 && loadsInParallelAlone(*file.opened.source)) {
            file.waitsForItsTurn = true;
            return;
        }
        loadOpened(file, index);
    }

    // Telling may decode a whole file of frames on threads of its own, to learn their sizes,
    // with a frame's memory each: one file at a time does so, as a load of one file would.
    bool loadsInParallelAlone(ByteSource& source) {
        const std::lock_guard lock(deciding_);
        return loadsInParallel(source);
    }

    void loadOpened(FileLoad& file, std::size_t index) {
        file.waitsForItsTurn = false;
        const std::string fileName = nameOf(index);
        // The diagnostics wait until the line that shows the load is erased.
        std::ostringstream diagnostics;
        if (terminal_) markAsTerminal(diagnostics);
        OpenedInput& opened = file.opened;
        if (progress_) {
            FileProgress shown(*progress_, index);
            file.end = indexWatched(opened.source, fileName, shown, opened.inputBytes, opened.size,
                                    diagnostics, file.groups);
        } else {
            file.end = indexGames(*opened.source, fileName, diagnostics, file.groups);
        }
        file.diagnostics = diagnostics.str();
        file.ok = file.end.complete();
        if (!file.ok) return;
        opened.source.reset();
        if (progress_)
            progress_->fileDone(index, file.identity ? file.identity->size : 0,
                                gamesIn(file.groups));
    }

    static unsigned poolThreads() {
        const unsigned threads = loadThreadCount();
        return threads > 1 ? threads : 0;
    }

    CollectionSource& collection_;
    const bool terminal_;
    std::optional<CollectionProgress> progress_;
    std::mutex mutex_;
    std::condition_variable finished_;
    std::mutex deciding_;
    std::atomic<bool> stopping_ = false;
    // Each file's load, from its submission until the join takes it.
    std::vector<std::unique_ptr<FileLoad>> loads_;
    std::size_t submitted_ = 0;
    WorkerPool pool_;
    // How many files are loaded ahead of the one joined next, counting it.
    const std::size_t ahead_;
};

// Appends the file's games to `groups`, their ranges moved on by `base`; the largest end of
// those ranges, in the file's own offsets.
std::uint64_t join(const EcoGroups& file, EcoGroups& groups, std::uint64_t base) {
    std::uint64_t end = 0;
    for (std::size_t group = 0; group < kEcoGroupCount; ++group) {
        for (GameSpan span : file[group]) {
            end = std::max(end, span.end);
            span.begin += base;
            span.end += base;
            groups[group].push_back(span);
        }
    }
    return end;
}

}  // namespace

std::unique_ptr<CollectionSource> listedCollection(const std::string& folder, std::ostream& err) {
    std::optional<CollectionListing> listing = listCollection(folder);
    if (!listing) {
        writeDiagnostic(err, folder, 1, 0, "Cannot open file", nullptr);
        return nullptr;
    }
    if (!tellWhatIsRead(folder, *listing, err)) return nullptr;
    return std::make_unique<CollectionSource>(folder, std::move(*listing), temporaryFolder());
}

bool loadCollection(CollectionSource& collection, LoadObserver* observer, std::ostream& err,
                    EcoGroups& groups, const StopReport& report) {
    CollectionLoader loader(collection, observer, isMarkedAsTerminal(err));
    std::uint64_t base = 0;
    for (std::size_t index = 0; index < collection.names().size(); ++index) {
        const std::unique_ptr<FileLoad> file = loader.take(index);
        const std::string fileName = loader.nameOf(index);
        if (!file->ok) {
            loader.stopLoading();
            if (observer) observer->loaded();
            // A file that could not be opened has no source; one whose load stopped keeps it.
            if (!file->opened.source)
                reportUnopenedInput(err, fileName, file->opened);
            else
                report(err, file->diagnostics, *file->end.stop, fileName, *file->opened.source);
            return false;
        }
        const std::uint64_t end = base + join(file->groups, groups, base);
        collection.addPart(CollectionPart{loader.pathOf(index), base, end, file->identity});
        base = end + kCollectionGap;
    }
    if (observer) observer->loaded();
    return true;
}

}  // namespace quorvane
