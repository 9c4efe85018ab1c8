#include "copy/GameCopy.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "copy/LineEndWriter.h"
#include "copy/PrefetchedRanges.h"
#include "copy/RangeMerge.h"

namespace quorvane {

namespace {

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
    // No read asks for more than one range holds, so a buffer no longer than the longest
    // makes the same reads, and a copy of games from all over the input does not pay for a
    // whole chunk.
    ChunkBuffer buffer(static_cast<std::size_t>(longestJoinedRange(sortedRuns, chunkSize)));
    LineEndWriter writer(output);
    RangeMerge merge(sortedRuns);
    GameSpan range;
    for (bool more = merge.next(range); more;) {
        const GameSpan current = range;
        more = merge.next(range);
        const CopyResult result = copyRange(input, current, buffer, writer);
        if (result != CopyResult::Copied) {
            // A failure in the last range still ends the text as a whole copy ends it.
            if (!more) writer.finish();
            return result;
        }
    }
    writer.finish();
    return CopyResult::Copied;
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

void copyGameRangesToEachInParallel(ByteSource& input, std::span<CopyTarget> targets,
                                    unsigned threads) {
    // Ranges that touch are read as one: the input answers their bytes the same either way.
    std::vector<GameSpan> joined;
    for (const TargetRange& next : rangesInInputOrder(targets)) {
        if (!joined.empty() && joined.back().end == next.range.begin)
            joined.back().end = next.range.end;
        else
            joined.push_back(next.range);
    }
    PrefetchedRanges prefetched(input, std::move(joined), threads);
    copyGameRangesToEach(prefetched, targets);
}

}  // namespace quorvane
