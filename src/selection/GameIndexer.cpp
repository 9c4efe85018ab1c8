#include "selection/GameIndexer.h"

#include <cstdint>
#include <vector>

#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"

namespace quorvane {

namespace {

// A game's range ends where the line of its marker ends, which the reader may only see a
// chunk later. Games whose end is not known yet wait here; all of them end on the same line,
// and all but the first also begin there (they cover no line).
class SpanRecorder {
  public:
    explicit SpanRecorder(EcoGroups& groups) : groups_(groups) {}

    void add(std::size_t group, PgnParser& parser) {
        settle(parser);
        groups_[group].push_back(GameSpan{waiting_.empty() ? nextBegin_ : 0, 0});
        waiting_.push_back({group, groups_[group].size() - 1});
        parser.requestLineEnd();
        settle(parser);
    }

    // At the end of the input every request has its answer.
    void finish(PgnParser& parser) { settle(parser); }

  private:
    struct Waiting {
        std::size_t group;
        std::size_t index;
    };

    void settle(const PgnParser& parser) {
        if (waiting_.empty() || !parser.lineEnd()) return;
        const std::uint64_t end = *parser.lineEnd();
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            GameSpan& span = groups_[waiting_[i].group][waiting_[i].index];
            if (i > 0) span.begin = end;
            span.end = end;
        }
        waiting_.clear();
        nextBegin_ = end;
    }

    EcoGroups& groups_;
    std::vector<Waiting> waiting_;
    std::uint64_t nextBegin_ = 0;
};

}  // namespace

bool indexGames(ByteSource& input, const std::string& fileName, std::ostream& diagnostics,
                EcoGroups& groups, std::size_t chunkSize) {
    PgnParser parser(input, fileName, diagnostics, ReadPosition{}, chunkSize);
    SpanRecorder recorder(groups);
    PgnGame game;
    while (game.read(parser)) {
        // read() has checked that the ECO value starts with A to E.
        const auto group = static_cast<std::size_t>(game.tags.at("ECO").front() - 'A');
        recorder.add(group, parser);
    }
    if (parser.ok()) recorder.finish(parser);
    return parser.ok();
}

}  // namespace quorvane
