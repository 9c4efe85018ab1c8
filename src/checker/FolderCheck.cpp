// Checks a folder's files one by one, each report line after its file's name.
#include "checker/FolderCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "checker/CheckCommandLine.h"
#include "core/ShownText.h"
#include "input/collection/CollectionListing.h"
#include "input/formats/zip/ZipArchive.h"
#include "input/open/InputOpener.h"
#include "pgn/PgnParser.h"

namespace quorvane {

namespace {

constexpr int kFailed = 3;

// Each line of `report` after `name`.
void writeNamed(std::ostream& out, const std::string& name, const std::string& report) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        out << shown(name) << ": " << line << '\n';
    out << std::flush;
}

// `link` made a symbolic link to `target`, over what stood there: made beside it under
// another name first, then renamed, so that a failure leaves what was there.
bool linkTo(const std::string& target, const std::string& link, std::ostream& err) {
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(target, failure);
    const std::string beside = link + ".quorvane-link";
    std::filesystem::remove(beside, failure);
    if (::symlink(absolute.c_str(), beside.c_str()) != 0 ||
        ::rename(beside.c_str(), link.c_str()) != 0) {
        ::unlink(beside.c_str());
        err << "Error writing file " << shown(link) << '\n' << std::flush;
        return false;
    }
    return true;
}

// An earlier run's link to an unchanged .pgn file stands where its clean copy would go: it is
// taken away (the file it leads to stays), so that the output is not taken for the input.
void dropEarlierLink(const std::string& clean, const std::string& file) {
    std::error_code failure;
    if (std::filesystem::is_symlink(clean, failure) &&
        std::filesystem::equivalent(clean, file, failure))
        std::filesystem::remove(clean, failure);
}

bool makeFolder(const std::string& folder, std::ostream& err) {
    if (isFolder(folder)) return true;
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    err << "Error opening file " << shown(folder) << '\n' << std::flush;
    return false;
}

}  // namespace

int checkFolder(const std::string& folder, const std::optional<std::string>& outputFolder,
                std::ostream& out, std::ostream& err, const CheckOptions& options) {
    const std::optional<CollectionListing> listing = listCollection(folder);
    if (!listing) {
        writeDiagnostic(err, folder, 1, 0, "Cannot open file", nullptr);
        return kFailed;
    }
    if (!tellWhatIsRead(folder, *listing, err)) return kFailed;
    if (outputFolder && !makeFolder(*outputFolder, err)) return kFailed;
    int status = 0;
    for (const std::string& name : listing->names) {
        const std::string file = collectionFileName(folder, name);
        OpenedInput opened = openInput(file, temporaryFolder(), openedForCheck(outputFolder));
        if (!opened.source) {
            reportUnopenedInput(err, file, opened);
            status = std::max(status, kFailed);
            continue;
        }
        std::optional<std::string> clean;
        std::function<bool()> unchanged;
        if (outputFolder) {
            clean = collectionFileName(*outputFolder, collectionStem(name) + ".pgn");
            const std::string link = collectionFileName(*outputFolder, name);
            dropEarlierLink(*clean, file);
            unchanged = [file, link, &err] { return linkTo(file, link, err); };
        }
        std::ostringstream report;
        // The statuses grow with what went wrong: the worst file's is the folder's.
        status = std::max(
            status, checkOpenedInput(*opened.source, file, clean, report, err, options, unchanged));
        writeNamed(out, file, report.str());
    }
    return status;
}

}  // namespace quorvane
