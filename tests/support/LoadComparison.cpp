// The exact, fast and parallel loads of one text, and the first difference between two.
#include "support/LoadComparison.h"

#include <sstream>

#include "input/FramedInput.h"
#include "input/MemorySource.h"
#include "input/RandomAccessInput.h"
#include "input/spool/SpoolSource.h"
#include "load/GameIndexer.h"
#include "load/ParallelIndexer.h"
#include "os/UnlinkedFile.h"
#include "support/FedPipe.h"

namespace quorvane::testing {

namespace {

// Runs one text through several ways of indexing its games and names the first point where two
// outcomes part. Each load wraps the text in a source, passes it with kName and a string stream to
// its indexer, and gathers success, groups and printed text in a LoadResult. The loads share
// nothing but that constant name, so a message that quotes it reads the same from each.
// differenceBetween then compares two results field by field.
const std::string kName = "input.pgn";

std::string describe(const GameSpan& span) {
    return "[" + std::to_string(span.begin) + ", " + std::to_string(span.end) + ")";
}

// Call it only for groups known to differ: when the games agree up to the shorter length, it takes
// the lengths to be what differs. With 3 games expected and 2 equal ones found, the loop finds
// nothing and the text ends in "expected 3 games, got 2".
std::string groupDifference(std::size_t g, const GameList<GameSpan>& expected,
                            const GameList<GameSpan>& actual) {
    const std::string name = std::string("group ") + ecoLetter(g);
    for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        if (!(expected[i] == actual[i])) {
            return name + " game " + std::to_string(i) + ": expected " + describe(expected[i]) +
                   ", got " + describe(actual[i]);
        }
    }
    return name + ": expected " + std::to_string(expected.size()) + " games, got " +
           std::to_string(actual.size());
}

}  // namespace

LoadResult loadExactly(std::string_view text) {
    LoadResult result;
    MemorySource source(text);
    std::ostringstream diagnostics;
    result.ok = indexGamesExactly(source, kName, diagnostics, result.groups);
    result.diagnostics = diagnostics.str();
    return result;
}

LoadResult loadFast(std::string_view text, const FastPathOptions& options) {
    LoadResult result;
    MemorySource source(text);
    std::ostringstream diagnostics;
    result.ok = indexGamesFast(source, kName, diagnostics, result.groups, options).complete();
    result.diagnostics = diagnostics.str();
    return result;
}

namespace {

// Bytes in memory read in pieces of at most `most` bytes.
class ShortReadSource final : public ByteSource, public RandomAccessInput {
  public:
    ShortReadSource(std::string_view text, std::size_t most) : memory_(text), most_(most) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return memory_.read(buffer, shorter(capacity), count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return memory_.readAt(offset, buffer, shorter(capacity), count);
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAtInParallel() const override { return true; }

  private:
    // A limit of 0 means no limit. With most_ 7, a capacity of 64 becomes 7 and one of 5 stays 5;
    // the caller learns the shorter length from count.
    std::size_t shorter(std::size_t capacity) const {
        return most_ > 0 && capacity > most_ ? most_ : capacity;
    }

    MemorySource memory_;
    std::size_t most_;
};

}  // namespace

namespace {

// Bytes in memory that say they lie in frames starting at given offsets.
class FramedMemorySource final : public ByteSource, public RandomAccessInput, public FramedInput {
  public:
    FramedMemorySource(std::string_view text, std::vector<std::uint64_t> frameStarts)
        : memory_(text), frameStarts_(std::move(frameStarts)) {}
    ReadResult read(char* buffer, std::size_t capacity, std::size_t& count) override {
        return memory_.read(buffer, capacity, count);
    }
    ReadResult readAt(std::uint64_t offset, char* buffer, std::size_t capacity,
                      std::size_t& count) override {
        return memory_.readAt(offset, buffer, capacity, count);
    }
    std::optional<FileIdentity> identity() const override { return std::nullopt; }
    const RandomAccessInput* randomAccess() const override { return this; }
    bool readsAtInParallel() const override { return true; }
    FramedInput* framed() override { return this; }
    std::vector<std::uint64_t> independentStarts() const override { return frameStarts_; }

  private:
    MemorySource memory_;
    std::vector<std::uint64_t> frameStarts_;
};

}  // namespace

LoadResult loadInFrameParts(std::string_view text, const std::vector<std::uint64_t>& frameStarts,
                            unsigned threads, const FastPathOptions& options) {
    LoadResult result;
    std::vector<std::uint64_t> starts{0};
    for (const std::uint64_t start : frameStarts) {
        if (start > starts.back() && start < text.size()) starts.push_back(start);
    }
    FramedMemorySource source(text, std::move(starts));
    std::ostringstream diagnostics;
    result.ok = indexGamesInFrameParts(source, source, text.size(), kName, diagnostics,
                                       result.groups, threads, options)
                    .complete();
    result.diagnostics = diagnostics.str();
    return result;
}

LoadResult loadInParallel(std::string_view text, const std::vector<std::uint64_t>& cuts,
                          unsigned threads, const FastPathOptions& options,
                          std::size_t mostPerRead) {
    LoadResult result;
    ShortReadSource source(text, mostPerRead);
    std::ostringstream diagnostics;
    result.ok = indexGamesInParallel(source, text.size(), kName, diagnostics, result.groups, cuts,
                                     threads, options)
                    .complete();
    result.diagnostics = diagnostics.str();
    return result;
}

LoadResult loadAsItArrives(std::string_view text, unsigned threads, std::uint64_t partSize,
                           const FastPathOptions& options, std::size_t piece) {
    LoadResult result;
    FedPipe pipe(std::string(text), piece);
    SpoolSource source(pipe.release(), temporaryFolder());
    if (!source.isOpen() || !source.startTakingIn()) {
        result.diagnostics = "the pipe could not be taken in";
        return result;
    }
    std::ostringstream diagnostics;
    result.ok = indexGamesAsTheyArrive(source, kName, diagnostics, result.groups, threads, options,
                                       partSize)
                    .complete();
    result.diagnostics = diagnostics.str();
    return result;
}

std::string differenceBetween(const LoadResult& expected, const LoadResult& actual) {
    if (expected.ok != actual.ok) {
        return std::string("result: expected ") + (expected.ok ? "true" : "false") + ", got " +
               (actual.ok ? "true" : "false");
    }
    // Checked before the groups, since the printed text usually tells more about a failed load
    // than a differing span does.
    if (expected.diagnostics != actual.diagnostics) {
        return "diagnostics: expected \"" + expected.diagnostics + "\", got \"" +
               actual.diagnostics + "\"";
    }
    for (std::size_t g = 0; g < kEcoGroupCount; ++g) {
        if (!(expected.groups[g] == actual.groups[g])) {
            return groupDifference(g, expected.groups[g], actual.groups[g]);
        }
    }
    return "";
}

std::vector<std::uint64_t> lineStarts(std::string_view text) {
    std::vector<std::uint64_t> starts;
    // The bound leaves out a line feed that is the last byte, as no line follows it: "a\nb\n"
    // gives only 2. Written as i + 1 < size, it also holds for an empty text, where size - 1 would
    // wrap around.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
    }
    return starts;
}

std::string withCrLf(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back in the source text, not in the converted one, so an existing pair stays as it
        // is: "a\n\r\nb" becomes "a\r\n\r\nb". A line feed at the very start has nothing before it
        // and gets its carriage return.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return converted;
}

}  // namespace quorvane::testing
