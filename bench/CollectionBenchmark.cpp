// Folders and archives, on the 1 GiB benchmark input: the input cut between games into 16
// plain files and into 16 `pzstd` files, each folder's load against the load of the one file
// (plain, and written by `pzstd`), and into 1,000 zip archives against the one plain file and
// the one .zip; the loads of a .7z, a .tar.gz, a .tar.xz and a .tar.zst against `7z x -so` and
// `tar -xOf` on the same file; and the text of a .zip read through libarchive against the
// program's own zip reader. Each ratio is the median of the rounds' ratios, run in turns. A word
// given on the command line times only the rows whose names hold it ("files" for the folders).
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchInput.h"
#include "input/FileSource.h"
#include "input/formats/archive/ArchiveText.h"
#include "input/open/InputOpener.h"
#include "os/SystemCalls.h"
#include "sampler/GamePool.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRepeats = 3;
constexpr std::int64_t kClockSeconds = 1766370000;

void load(const std::string& input) {
    std::ostringstream quiet;
    quorvane::GamePool pool([] { return kClockSeconds; }, quiet, quiet);
    if (!pool.load(input)) std::cerr << "load failed: " << quiet.str();
}

std::string readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// `parts` pieces of about the same size, each cut after a line feed that ends a blank line
// before a tag pair: between two games of the benchmark input.
std::vector<std::string_view> cutBetweenGames(const std::string& text, std::size_t parts) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t k = 1; k < parts; ++k) {
        const std::size_t cut = text.find("\n\n[", text.size() * k / parts);
        if (cut == std::string::npos) break;
        pieces.emplace_back(text.data() + from, cut + 2 - from);
        from = cut + 2;
    }
    pieces.emplace_back(text.data() + from, text.size() - from);
    return pieces;
}

// A folder of the input's pieces, each written by `write` (given the piece and its number),
// made once and kept: its last step writes a mark that it is complete.
std::string cachedFolder(
    const std::string& input, const std::string& name, std::size_t parts,
    const std::function<bool(std::string_view, std::size_t, const fs::path&)>& write) {
    const fs::path folder = fs::path(input).parent_path() / name;
    const fs::path done = fs::path(input).parent_path() / (name + ".done");
    if (fs::exists(done)) return folder.string();
    std::cerr << "writing " << folder.string() << " (once)\n";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string text = readWhole(input);
    const std::vector<std::string_view> pieces = cutBetweenGames(text, parts);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!write(pieces[i], i, folder)) return {};
    std::ofstream(done.string()) << "complete\n";
    return folder.string();
}

std::string numbered(std::size_t i, const char* extension) {
    char name[64];
    std::snprintf(name, sizeof name, "part-%04zu%s", i, extension);
    return name;
}

bool writePiece(std::string_view piece, const fs::path& path) {
    std::ofstream file(path.string(), std::ios::binary);
    file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return static_cast<bool>(file);
}

// A piece written to a plain file, then turned into another form by `tool` (which removes
// the plain file or leaves it to be removed).
bool writeWithTool(std::string_view piece, const fs::path& plain,
                   const std::vector<std::string>& tool) {
    if (!writePiece(piece, plain)) return false;
    const bool ok = quorvane::bench::runTool(tool, "/dev/null", "/dev/null");
    fs::remove(plain);
    return ok;
}

// The input as the one member of an archive that `command` writes at the path it ends with.
std::string archivedCopy(const std::string& input, const std::string& extension,
                         std::vector<std::string> command) {
    const std::string path = input + extension;
    return quorvane::bench::cachedCopy(path, command.front(), [&](const std::string& partial) {
        command.push_back(partial);
        command.push_back(fs::path(input).filename().string());
        const fs::path from = fs::current_path();
        fs::current_path(fs::path(input).parent_path());
        const bool ok = quorvane::bench::runTool(command, "/dev/null", "/dev/null");
        fs::current_path(from);
        return ok;
    });
}

// Reads `source` to its end, as the loader takes the text.
void drain(quorvane::ByteSource& source) {
    std::vector<char> buffer(std::size_t{1} << 20);
    for (std::size_t count = 0;
         source.read(buffer.data(), buffer.size(), count) == quorvane::ReadResult::Data;) {
    }
}

void readZipOwn(const std::string& zip) {
    quorvane::OpenedInput opened = quorvane::openInput(zip);
    if (opened.source) drain(*opened.source);
}

void readZipThroughLibarchive(const std::string& zip) {
    const int descriptor = quorvane::openRetrying(zip.c_str(), O_RDONLY | O_CLOEXEC);
    auto file = std::make_unique<quorvane::FileSource>(descriptor);
    quorvane::ArchiveText::Opening opening =
        quorvane::ArchiveText::open(std::move(file), quorvane::ArchiveLayout::Seekable, "zip");
    if (opening.text) drain(*opening.text);
}

struct Row {
    std::string name;
    std::string against;
    double seconds = 0;
    double againstSeconds = 0;
    double ratio = 0;
    double most = 0;
};

Row timed(const std::string& name, const std::string& against, double most,
          const std::function<void()>& tool, const std::function<void()>& job) {
    const quorvane::bench::TurnTimes times = quorvane::bench::timeInTurns(kRepeats, tool, {job});
    return {name, against, times.jobBest[0], times.toolBest, times.jobRatio[0], most};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string& input = quorvane::bench::benchmarkInputPath();
    if (input.empty()) return 0;
    const double gigabytes = static_cast<double>(fs::file_size(input)) / 1e9;
    const std::string pzstd =
        quorvane::bench::compressedCopy(input, {"pzstd", "-q", "-3", "-p", "8"}, ".pz.zst");
    const std::string plain16 =
        cachedFolder(input, "folder-16-plain", 16,
                     [](std::string_view piece, std::size_t i, const fs::path& folder) {
                         return writePiece(piece, folder / numbered(i, ".pgn"));
                     });
    const std::string pzstd16 = cachedFolder(
        input, "folder-16-pzstd", 16,
        [](std::string_view piece, std::size_t i, const fs::path& folder) {
            const fs::path plain = folder / numbered(i, ".pgn");
            return writeWithTool(
                piece, plain,
                {"pzstd", "-3", "-q", "--rm", plain.string(), "-o", plain.string() + ".zst"});
        });
    const std::string zips = cachedFolder(
        input, "folder-1000-zip", 1000,
        [](std::string_view piece, std::size_t i, const fs::path& folder) {
            const fs::path plain = folder / numbered(i, ".pgn");
            return writeWithTool(
                piece, plain,
                {"zip", "-q", "-j", "-m", (folder / numbered(i, ".zip")).string(), plain.string()});
        });
    const std::string zip =
        quorvane::bench::cachedCopy(input + ".zip", "zip", [&](const std::string& partial) {
            return quorvane::bench::runTool({"zip", "-q", "-j", "-6", partial, input}, "/dev/null",
                                            "/dev/null");
        });
    const std::string sevenZip = archivedCopy(input, ".7z", {"7z", "a", "-bd", "-bso0", "-mx=3"});
    const std::string tarGz = archivedCopy(input, ".tar.gz", {"tar", "-czf"});
    const std::string tarXz = archivedCopy(input, ".tar.xz", {"tar", "-I", "xz -6 -T8", "-cf"});
    const std::string tarZst = archivedCopy(input, ".tar.zst", {"tar", "-I", "pzstd -3", "-cf"});
    if (pzstd.empty() || plain16.empty() || pzstd16.empty() || zips.empty() || zip.empty() ||
        sevenZip.empty() || tarGz.empty() || tarXz.empty() || tarZst.empty())
        return 0;

    const auto tool = [](std::vector<std::string> command, std::string from) {
        return [command = std::move(command), from = std::move(from)] {
            quorvane::bench::runTool(command, from, "/dev/null");
        };
    };
    const auto loading = [](const std::string& what) { return [what] { load(what); }; };
    const std::vector<std::pair<std::string, std::function<Row(const std::string&)>>> timings = {
        {"load of 16 plain files",
         [&](const std::string& name) {
             return timed(name, "load of the one file", 1.10, loading(input), loading(plain16));
         }},
        {"load of 16 pzstd files",
         [&](const std::string& name) {
             return timed(name, "load of the one pzstd file", 1.10, loading(pzstd),
                          loading(pzstd16));
         }},
        {"load of 1,000 zip files",
         [&](const std::string& name) {
             return timed(name, "load of the one file", 1.50, loading(input), loading(zips));
         }},
        // The same files against the one file in the same form: a single deflate stream,
        // which one thread inflates, where the folder's entries are inflated several at once.
        {"load of 1,000 zip files (vs one .zip)",
         [&](const std::string& name) {
             return timed(name, "load of the one .zip", 1.50, loading(zip), loading(zips));
         }},
        {"load of the .7z",
         [&](const std::string& name) {
             return timed(name, "7z x -so > /dev/null", 1.15,
                          tool({"7z", "x", "-so", sevenZip}, "/dev/null"), loading(sevenZip));
         }},
        {"load of the .tar.gz",
         [&](const std::string& name) {
             return timed(name, "tar -xzOf > /dev/null", 1.15,
                          tool({"tar", "-xzOf", tarGz}, "/dev/null"), loading(tarGz));
         }},
        {"load of the .tar.xz",
         [&](const std::string& name) {
             return timed(name, "tar -xJOf > /dev/null", 1.15,
                          tool({"tar", "-xJOf", tarXz}, "/dev/null"), loading(tarXz));
         }},
        {"load of the .tar.zst",
         [&](const std::string& name) {
             return timed(name, "tar --zstd -xOf > /dev/null", 1.15,
                          tool({"tar", "--zstd", "-xOf", tarZst}, "/dev/null"), loading(tarZst));
         }},
        {"the .zip's text, libarchive",
         [&](const std::string& name) {
             return timed(
                 name, "the .zip's text, own reader", 1.0, [&] { readZipOwn(zip); },
                 [&] { readZipThroughLibarchive(zip); });
         }},
    };
    const std::string wanted = argc > 1 ? argv[1] : "";
    std::vector<Row> rows;
    for (const auto& [name, time] : timings)
        if (name.find(wanted) != std::string::npos) rows.push_back(time(name));

    std::printf(
        "\nFolders and archives of %s (%.2f GB of text), best of %d rounds in turns;\n"
        "each ratio is the median of the rounds' ratios\n",
        input.c_str(), gigabytes, kRepeats);
    std::printf("%-36s %8s   %-34s %8s %7s\n", "", "seconds", "against", "seconds", "ratio");
    for (const Row& row : rows) {
        std::printf("%-36s %8.3f   %-34s %8.3f %7.3f (at most %.2f)\n", row.name.c_str(),
                    row.seconds, row.against.c_str(), row.againstSeconds, row.ratio, row.most);
    }
    return 0;
}
