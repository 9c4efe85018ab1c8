// A text in the compressed forms the command-line tools write, for tests that compare what the
// program reads from files as users download them with the plain text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvane::testing {

// One form: how the tools write `text`, in a folder of its own. Nothing when a tool it needs is
// not installed (scripts/install-test-tools.sh installs them).
struct ToolForm {
    const char* name;
    std::vector<std::string> tools;
    std::function<std::optional<std::string>(std::string_view text)> write;
};

// zip with one entry and with several (stored and deflated, and written to a pipe), bzip2,
// pbzip2 (several streams), xz (one stream and two joined; `xz -T0`, in blocks of
// 64 KiB, and joined to a file of `xz -T1`), lzip (one member and two joined),
// .lzma as xz writes it, gzip followed by zero bytes, bgzip,
// pzstd (the server's exports, in one frame and in several) and `zstd --long=31`.
const std::vector<ToolForm>& toolForms();

// `text` as the one file of a tar archive in a bzip2 file of several blocks, as the tools write
// one: `tar cjf` (one block per 900 kB of the archive, so `text` must be larger than that) and
// pbzip2 over a tar archive (a stream per 100 kB).
const std::vector<ToolForm>& tarInBzip2Blocks();

// `tool` with `options` on a file holding `text`: what it writes to standard output, or
// nothing when it is not installed or fails.
std::optional<std::string> compressed(std::string_view text, const std::string& tool,
                                      std::vector<std::string> options);

// The archive `archiveName` as `tool` writes it with `options`, the archive's name and the
// files' names, run in a folder that holds `files` (name, text; a name may have folders):
// its bytes, or nothing when the tool is not installed or fails.
std::optional<std::string> archivedBy(
    const std::string& tool, std::vector<std::string> options, const std::string& archiveName,
    const std::vector<std::pair<std::string, std::string>>& files);

// Where `tool` is on $PATH, or nothing.
std::optional<std::string> toolPath(const std::string& tool);

}  // namespace quorvane::testing
