// The reader's whole load of one input, read in chunks of several sizes down to one byte:
// every chunk size must give the same games, the same diagnostic and the same verdict, and
// the games' byte ranges must tile the input from its first byte on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "input/ChunkBuffer.h"
#include "input/MemorySource.h"
#include "load/GameIndexer.h"

namespace {

using quorvane::GameSpan;

// Each diagnostic is written whole and then flushed, so the flushes count the diagnostics;
// their text cannot, since the input text a diagnostic echoes may look like one itself.
class CountingBuffer : public std::stringbuf {
  public:
    int flushes() const { return flushes_; }

  protected:
    int sync() override {
        ++flushes_;
        return std::stringbuf::sync();
    }

  private:
    int flushes_ = 0;
};

struct Load {
    bool ok = false;
    std::string diagnostics;
    int diagnosticCount = 0;
    std::vector<std::vector<GameSpan>> groups;
};

Load load(std::string_view bytes, std::size_t chunkSize) {
    quorvane::MemorySource source(bytes);
    quorvane::EcoGroups groups;
    CountingBuffer buffer;
    std::ostream diagnostics(&buffer);
    Load result;
    result.ok = quorvane::indexGames(source, "fuzz.pgn", diagnostics, groups, chunkSize).complete();
    result.diagnostics = buffer.str();
    result.diagnosticCount = buffer.flushes();
    for (const auto& group : groups)
        result.groups.emplace_back(group.begin(), group.end());
    return result;
}

[[noreturn]] void fail(const char* what, std::size_t chunkSize) {
    std::fprintf(stderr, "LoadFuzz: %s (chunk size %zu)\n", what, chunkSize);
    std::abort();
}

// One diagnostic exactly when the load failed (its echoed input text may hold line feeds, or
// the start of a diagnostic, of its own). After a complete load the ranges of all groups, in file
// order, follow each other without gap or overlap from byte 0, and end at most one byte past the
// input (the line feed that a last line without one gets in the copy).
void checkShape(const Load& result, std::size_t inputSize) {
    constexpr std::string_view kStart = "info string PGN-Parser: file fuzz.pgn line ";
    const std::string& text = result.diagnostics;
    const bool oneDiagnostic =
        result.diagnosticCount == 1 && text.rfind(kStart, 0) == 0 && text.back() == '\n';
    if (result.ok ? !text.empty() : !oneDiagnostic) {
        fail("the verdict and the diagnostics disagree", 0);
    }
    if (!result.ok) return;
    std::vector<GameSpan> all;
    for (const auto& group : result.groups)
        all.insert(all.end(), group.begin(), group.end());
    std::sort(all.begin(), all.end(), [](const GameSpan& a, const GameSpan& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    std::uint64_t expectedBegin = 0;
    for (const GameSpan& span : all) {
        if (span.begin != expectedBegin || span.end < span.begin) fail("ranges do not tile", 0);
        expectedBegin = span.end;
    }
    if (expectedBegin > inputSize + 1) fail("a range ends past the input", 0);
}

bool sameGameCounts(const Load& a, const Load& b) {
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
        if (a.groups[g].size() != b.groups[g].size()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Load reference = load(bytes, quorvane::kChunkSize);
    checkShape(reference, size);
    for (const std::size_t chunkSize : {1, 2, 3, 7, 64, 4096}) {
        const Load other = load(bytes, chunkSize);
        if (other.ok != reference.ok) fail("the verdict depends on the chunk size", chunkSize);
        if (other.diagnostics != reference.diagnostics) {
            fail("the diagnostic depends on the chunk size", chunkSize);
        }
        // A load that stops at a diagnostic may not have read to the end of the line of the
        // last game it accepted, and how far it read depends on the chunk size; since such a
        // load ends the run, only its games, not their last range, have to agree.
        if (reference.ok ? other.groups != reference.groups : !sameGameCounts(other, reference)) {
            fail("the games depend on the chunk size", chunkSize);
        }
    }
    return 0;
}
