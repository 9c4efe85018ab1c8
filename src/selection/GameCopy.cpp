#include "selection/GameCopy.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane {

namespace {

// The next range in input order over all runs.
class RangeMerge {
  public:
    explicit RangeMerge(std::span<const std::span<const GameSpan>> runs)
        : runs_(runs), positions_(runs.size(), 0) {}

    const GameSpan* next() {
        const GameSpan* earliest = nullptr;
        std::size_t earliestRun = 0;
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            if (positions_[r] == runs_[r].size()) continue;
            const GameSpan& candidate = runs_[r][positions_[r]];
            if (earliest == nullptr || candidate.begin < earliest->begin) {
                earliest = &candidate;
                earliestRun = r;
            }
        }
        if (earliest != nullptr) ++positions_[earliestRun];
        return earliest;
    }

  private:
    std::span<const std::span<const GameSpan>> runs_;
    std::vector<std::size_t> positions_;
};

// Writes bytes with every carriage return that directly precedes a line feed left out,
// also where the pair is split between two pieces.
template <typename Output>
class LineEndWriter {
  public:
    explicit LineEndWriter(Output& output) : output_(output) {}

    void write(const char* data, std::size_t size) {
        const char* const end = data + size;
        if (heldCarriageReturn_ && data != end) {
            if (*data != '\n') output_.write("\r", 1);
            heldCarriageReturn_ = false;
        }
        for (;;) {
            const auto* cr = static_cast<const char*>(
                std::memchr(data, '\r', static_cast<std::size_t>(end - data)));
            if (cr == nullptr) {
                output_.write(data, static_cast<std::size_t>(end - data));
                return;
            }
            output_.write(data, static_cast<std::size_t>(cr - data));
            if (cr + 1 == end) {
                heldCarriageReturn_ = true;
                return;
            }
            if (cr[1] != '\n') output_.write("\r", 1);
            data = cr + 1;
        }
    }

    // A carriage return that nothing follows is no line end: it stays.
    void finish() {
        if (heldCarriageReturn_) output_.write("\r", 1);
        heldCarriageReturn_ = false;
    }

  private:
    Output& output_;
    bool heldCarriageReturn_ = false;
};

template <typename Writer>
CopyResult copyRange(ByteSource& input, GameSpan range, ChunkBuffer& buffer, Writer& writer) {
    std::uint64_t at = range.begin;
    while (at < range.end) {
        // Only the range is read: a game is a small part of a chunk.
        const ReadResult result = buffer.fillAt(input, at, range.end - at);
        if (result == ReadResult::Error) return CopyResult::ReadError;
        if (result == ReadResult::End) {
            // Only the line feed that the input's last line lacks may lie past its end.
            if (at + 1 != range.end) return CopyResult::InputEnded;
            writer.finish();
            writer.write("\n", 1);
            return CopyResult::Copied;
        }
        const std::uint64_t wanted = range.end - at;
        const std::size_t taken = buffer.size() < wanted ? buffer.size() : wanted;
        writer.write(buffer.begin(), taken);
        at += taken;
    }
    return CopyResult::Copied;
}

}  // namespace

CopyResult copyGameRanges(ByteSource& input, std::span<const std::span<const GameSpan>> sortedRuns,
                          OutputFile& output, std::size_t chunkSize) {
    ChunkBuffer buffer(chunkSize);
    LineEndWriter writer(output);
    RangeMerge merge(sortedRuns);
    // Ranges that follow each other in the input are read as one.
    GameSpan pending{};
    for (const GameSpan* range; (range = merge.next()) != nullptr;) {
        if (range->isEmpty()) continue;
        if (!pending.isEmpty() && pending.end == range->begin) {
            pending.end = range->end;
            continue;
        }
        if (!pending.isEmpty()) {
            const CopyResult result = copyRange(input, pending, buffer, writer);
            if (result != CopyResult::Copied) return result;
        }
        pending = *range;
    }
    const CopyResult result =
        pending.isEmpty() ? CopyResult::Copied : copyRange(input, pending, buffer, writer);
    writer.finish();
    return result;
}

namespace {

// One range of one target, for the merged order of all targets.
struct TargetRange {
    GameSpan range;
    std::size_t target;
};

std::vector<TargetRange> rangesInInputOrder(std::span<const CopyTarget> targets) {
    std::vector<TargetRange> ranges;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        for (const std::span<const GameSpan>& run : targets[t].sortedRuns) {
            for (const GameSpan& range : run) {
                if (!range.isEmpty()) ranges.push_back({range, t});
            }
        }
    }
    // Targets never share a game, so no two ranges begin at the same offset.
    std::sort(ranges.begin(), ranges.end(), [](const TargetRange& a, const TargetRange& b) {
        return a.range.begin < b.range.begin;
    });
    return ranges;
}

}  // namespace

void copyGameRangesToEach(ByteSource& input, std::span<CopyTarget> targets, std::size_t chunkSize) {
    ChunkBuffer buffer(chunkSize);
    std::vector<LineEndWriter<ScratchFile>> writers;
    writers.reserve(targets.size());
    for (CopyTarget& target : targets) {
        target.result = CopyResult::Copied;
        writers.emplace_back(*target.output);
    }
    const auto copy = [&](const TargetRange& pending) {
        CopyTarget& target = targets[pending.target];
        if (target.result != CopyResult::Copied) return;
        target.result = copyRange(input, pending.range, buffer, writers[pending.target]);
    };
    // Ranges of one target that follow each other in the input are read as one.
    std::optional<TargetRange> pending;
    for (const TargetRange& next : rangesInInputOrder(targets)) {
        if (pending && pending->target == next.target && pending->range.end == next.range.begin) {
            pending->range.end = next.range.end;
            continue;
        }
        if (pending) copy(*pending);
        pending = next;
    }
    if (pending) copy(*pending);
    for (std::size_t t = 0; t < targets.size(); ++t) {
        if (targets[t].result == CopyResult::Copied) writers[t].finish();
    }
}

}  // namespace quorvane
