// Temporary folders, whole-file reads and writes, and the small texts many tests are built of.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes out of scope. Each test gets its own, so tests may run in parallel.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of `name` inside the folder (the file is not created).
    std::string file(std::string_view name) const;
    // Writes `bytes` verbatim to `name` inside the folder and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

  private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);

// The bytes of tests/fixtures/<name>.
std::string fixture(const std::string& name);

// The names in `folder` of the temporary files that outputs are written to before they take
// their names: every entry whose name carries their marker.
std::vector<std::string> temporaryFilesIn(const std::filesystem::path& folder);
void writeFile(const std::string& path, std::string_view bytes);

// Lines of `text` split at '\n' (a final line feed does not start another line).
std::vector<std::string> splitLines(std::string_view text);

// A minimal game that passes every tag check. `eco` is the ECO value; `result` is used for
// both the Result tag and the termination marker.
std::string makeGame(std::string_view eco, std::string_view result = "1-0",
                     std::string_view white = "White player");

// `games` games over the five groups in turn, of different lengths, a comment line with CRLF
// in every seventh.
std::string mixedCollection(int games);

// The corpus folder beside the project, or an empty path when it is missing.
std::filesystem::path corpusDir();

// The device on which every write fails with ENOSPC, and whether this machine lets the tests
// write to it (they skip where it does not).
inline constexpr const char* kDevFull = "/dev/full";
bool devFullIsWritable();

// "line first\n" ... "line last\n": text with no game in it whose lines a test can name.
std::string numberedLines(int first, int last);

}  // namespace quorvane::testing
