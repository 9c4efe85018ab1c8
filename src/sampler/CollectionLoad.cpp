// Loads a folder's files one after the other into one pool of games, each under its own name.
#include "sampler/CollectionLoad.h"

#include <algorithm>
#include <sstream>
#include <utility>
#include <vector>

#include "core/ShownText.h"
#include "input/open/InputOpener.h"
#include "input/spool/SpoolSource.h"
#include "load/GameIndexer.h"
#include "load/WatchedLoad.h"
#include "pgn/PgnParser.h"

namespace quorvane {

namespace {

// Shows a collection's load as one: the bytes of the files read before the one being read are
// added to its own, the count of games likewise, and the line stays up from one file to the
// next.
class CollectionProgress final : public LoadObserver {
  public:
    CollectionProgress(LoadObserver& shown, std::uint64_t totalBytes, std::uint64_t files)
        : shown_(shown), totalBytes_(totalBytes), files_(files) {}

    void loading(const LoadStatus& status) override {
        LoadStatus all;
        all.inputBytes = bytesDone_ + status.inputBytes;
        all.inputSize = totalBytes_;
        // A file whose load does not count its games leaves the line without a count.
        all.games = status.games ? std::optional(gamesDone_ + *status.games) : std::nullopt;
        all.filesDone = filesDone_;
        all.files = files_;
        shown_.loading(all);
    }
    void loaded() override {}

    void fileDone(std::uint64_t bytes, std::uint64_t games) {
        bytesDone_ += bytes;
        gamesDone_ += games;
        ++filesDone_;
    }

  private:
    LoadObserver& shown_;
    std::uint64_t totalBytes_;
    std::uint64_t files_;
    std::uint64_t bytesDone_ = 0;
    std::uint64_t gamesDone_ = 0;
    std::uint64_t filesDone_ = 0;
};

std::uint64_t storedBytes(const CollectionSource& collection) {
    std::uint64_t total = 0;
    for (const std::string& name : collection.names()) {
        const std::optional<FileIdentity> file = identityOf(collection.folder() + '/' + name);
        if (file) total += file->size;
    }
    return total;
}

// Moves the ranges added to `groups` since they held `before` games on by `base`; the largest
// end of those ranges, in the file's own offsets.
std::uint64_t moveOn(EcoGroups& groups, const GroupCounts& before, std::uint64_t base) {
    std::uint64_t end = 0;
    for (std::size_t group = 0; group < kEcoGroupCount; ++group) {
        for (std::size_t i = before[group]; i < groups[group].size(); ++i) {
            GameSpan& span = groups[group][i];
            end = std::max(end, span.end);
            span.begin += base;
            span.end += base;
        }
    }
    return end;
}

std::uint64_t gamesIn(const GroupCounts& counts) {
    std::uint64_t games = 0;
    for (const std::uint64_t count : counts)
        games += count;
    return games;
}

GroupCounts countsOf(const EcoGroups& groups) {
    GroupCounts counts{};
    for (std::size_t group = 0; group < kEcoGroupCount; ++group)
        counts[group] = groups[group].size();
    return counts;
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
    const std::vector<std::string>& names = collection.names();
    std::optional<CollectionProgress> progress;
    if (observer) progress.emplace(*observer, storedBytes(collection), names.size());
    std::uint64_t base = 0;
    for (const std::string& name : names) {
        const std::string path = collection.folder() + '/' + name;
        const std::string fileName = collectionFileName(collection.folder(), name);
        OpenedInput opened = openInput(path);
        if (!opened.source) {
            if (observer) observer->loaded();
            reportUnopenedInput(err, fileName, opened);
            return false;
        }
        CollectionPart part{path, base, base, opened.source->openedIdentity()};
        const GroupCounts before = countsOf(groups);
        // The diagnostics wait until the line that shows the load is erased.
        std::ostringstream diagnostics;
        if (isMarkedAsTerminal(err)) markAsTerminal(diagnostics);
        const LoadEnd end = progress
                                ? indexWatched(opened.source, fileName, *progress,
                                               opened.inputBytes, opened.size, diagnostics, groups)
                                : indexGames(*opened.source, fileName, diagnostics, groups);
        if (end.stop) {
            if (observer) observer->loaded();
            report(err, diagnostics.str(), *end.stop, fileName, *opened.source);
            return false;
        }
        opened.source.reset();
        part.end = base + moveOn(groups, before, base);
        if (progress) {
            const std::uint64_t gamesBefore = gamesIn(before);
            progress->fileDone(part.opened ? part.opened->size : 0, gamesIn(groups) - gamesBefore);
        }
        base = part.end + kCollectionGap;
        collection.addPart(std::move(part));
    }
    if (observer) observer->loaded();
    return true;
}

}  // namespace quorvane
