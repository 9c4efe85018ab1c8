// What the corpus's MANIFEST.md, written by an independent survey, says of each file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

// Accepted games per ECO letter, A to E.
using EcoCounts = std::array<std::size_t, 5>;

// A diagnostic as the survey prints it: message, position, and the game it is in (from 1).
struct Refusal {
    std::string message;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::size_t game = 0;
};

// What the per-file table of MANIFEST.md, written by an independent survey script, says of
// one .pgn file.
struct ManifestRow {
    std::size_t gamesRead = 0;  // games accepted before the reading stopped
    EcoCounts eco{};
    std::optional<Refusal> refusal;  // empty for "loads"

    bool loads() const { return !refusal; }
};

// The per-file table, keyed by the file's path relative to the corpus. A row that is not
// understood is left out and described in `problems`, so that a test reports it instead of
// comparing against a guess.
std::map<std::string, ManifestRow> readManifest(const std::filesystem::path& manifest,
                                                std::vector<std::string>& problems);

// Every .pgn file under `root` (the extension in any case), relative to it, sorted so that
// reports list files in a stable order.
std::vector<std::string> corpusFiles(const std::filesystem::path& root);

}  // namespace quorvane::testing
