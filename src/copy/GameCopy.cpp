// Copies chosen ranges as lines, one output at a time or several in one pass over the input.
#include "copy/GameCopy.h"

#include <algorithm>
#include <cstring>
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
            if (!endsWithMissingLineFeed(at, range.end)) return CopyResult::InputEnded;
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

CopyResult copyEditedRanges(ByteSource& input, std::span<const GameSpan> sortedRanges,
                            std::span<const RangeEdit> sortedEdits, OutputFile& output,
                            std::size_t chunkSize) {
    ChunkBuffer buffer(chunkSize);
    LineEndWriter writer(output);
    std::size_t edit = 0;
    for (std::size_t i = 0; i < sortedRanges.size();) {
        // Ranges that follow each other directly are read as one.
        GameSpan joined = sortedRanges[i];
        for (++i; i < sortedRanges.size() && sortedRanges[i].begin == joined.end; ++i)
            joined.end = sortedRanges[i].end;
        while (edit < sortedEdits.size() && sortedEdits[edit].begin < joined.begin)
            ++edit;
        std::uint64_t at = joined.begin;
        for (; edit < sortedEdits.size() && sortedEdits[edit].begin < joined.end &&
               sortedEdits[edit].end <= joined.end;
             ++edit) {
            const RangeEdit& made = sortedEdits[edit];
            const CopyResult before = copyRange(input, GameSpan{at, made.begin}, buffer, writer);
            if (before != CopyResult::Copied) return before;
            writer.write(made.text.data(), made.text.size());
            at = made.end;
        }
        const CopyResult rest = copyRange(input, GameSpan{at, joined.end}, buffer, writer);
        if (rest != CopyResult::Copied) {
            if (i == sortedRanges.size()) writer.finish();
            return rest;
        }
    }
    writer.finish();
    return CopyResult::Copied;
}

void copyGameRangesToEach(ByteSource& input, std::span<CopyTarget> targets, std::size_t chunkSize) {
    ChunkBuffer buffer(chunkSize);
    std::vector<LineEndWriter<ScratchFile>> writers;
    std::vector<RangeMerge> merges;
    // Each target's next joined range; an empty one once it has no more.
    std::vector<GameSpan> next(targets.size());
    writers.reserve(targets.size());
    merges.reserve(targets.size());
    for (std::size_t t = 0; t < targets.size(); ++t) {
        targets[t].result = CopyResult::Copied;
        writers.emplace_back(*targets[t].output);
        merges.emplace_back(targets[t].sortedRuns);
        if (!merges[t].next(next[t])) next[t] = {};
    }
    // The targets' ranges in input order. Targets never share a game, so no two ranges begin
    // at the same offset.
    for (;;) {
        std::size_t first = targets.size();
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (!next[t].isEmpty() &&
                (first == targets.size() || next[t].begin < next[first].begin))
                first = t;
        }
        if (first == targets.size()) break;
        CopyTarget& target = targets[first];
        if (target.result == CopyResult::Copied) {
            target.result = copyRange(input, next[first], buffer, writers[first]);
        }
        if (!merges[first].next(next[first])) next[first] = {};
    }
    for (std::size_t t = 0; t < targets.size(); ++t) {
        if (targets[t].result == CopyResult::Copied) writers[t].finish();
    }
}

void copyGameRangesToEachInParallel(ByteSource& input, std::span<CopyTarget> targets,
                                    unsigned threads) {
    std::vector<GameSpan> ranges;
    for (const CopyTarget& target : targets) {
        RangeMerge merge(target.sortedRuns);
        for (GameSpan range; merge.next(range);) {
            if (!range.isEmpty()) ranges.push_back(range);
        }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const GameSpan& a, const GameSpan& b) { return a.begin < b.begin; });
    // Ranges that touch are read as one: the input answers their bytes the same either way.
    std::vector<GameSpan> joined;
    for (const GameSpan& range : ranges) {
        if (!joined.empty() && joined.back().end == range.begin)
            joined.back().end = range.end;
        else
            joined.push_back(range);
    }
    PrefetchedRanges prefetched(input, std::move(joined), threads);
    copyGameRangesToEach(prefetched, targets);
}

}  // namespace quorvane
