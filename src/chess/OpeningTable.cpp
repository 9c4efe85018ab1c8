// Building the opening table by replaying its rows, and classifying a game against it.
#include "chess/OpeningTable.h"

#include "chess/MainLine.h"
#include "chess/OpeningData.h"
#include "chess/Position.h"
#include "chess/San.h"

namespace quorvane::chess {

namespace {

constexpr std::string_view kHeaderStart = "eco\t";
constexpr std::string_view kNoFields = "a row needs three tab-separated fields";

// Calls `visit` with every line of `text` that holds something.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) visit(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

}  // namespace

OpeningTable::OpeningTable() : texts_(openingTableTexts()) {}

OpeningTable::OpeningTable(std::vector<std::string_view> texts) : texts_(std::move(texts)) {}

void OpeningTable::buildOnce() const {
    built_.run([this] {
        for (const std::string_view text : texts_) {
            bool first = true;
            forEachLine(text, [&](std::string_view line) {
                if (!(first && line.starts_with(kHeaderStart))) addRow(line);
                first = false;
            });
        }
    });
}

// When several rows end in the same position, the first in file order (a.tsv to e.tsv, then
// row order) keeps it. The files run in ECO order and a row that repeats a position adds no
// name the earlier row did not give, so the lowest code wins and the result never depends on
// the hash map. The shipped table has no such pair today (a test checks that every row ends
// in a position of its own), but a newer copy of the table may.
void OpeningTable::addRow(std::string_view row) const {
    ++rowCount_;
    const std::size_t firstTab = row.find('\t');
    const std::size_t secondTab =
        firstTab == std::string_view::npos ? firstTab : row.find('\t', firstTab + 1);
    if (secondTab == std::string_view::npos) {
        refusedRows_.push_back({std::string(row), kNoFields});
        return;
    }
    Position position = Position::initial();
    for (const std::string_view san : mainLineMoves(row.substr(secondTab + 1))) {
        const SanResult result = parseSan(position, san);
        if (!result.ok()) {
            refusedRows_.push_back({std::string(row), result.error});
            return;
        }
        position.play(result.move);
    }
    openings_.try_emplace(position.key(),
                          Opening{std::string(row.substr(0, firstTab)),
                                  std::string(row.substr(firstTab + 1, secondTab - firstTab - 1))});
}

const Opening* OpeningTable::find(std::uint64_t positionKey) const {
    buildOnce();
    const auto found = openings_.find(positionKey);
    return found == openings_.end() ? nullptr : &found->second;
}

std::optional<Classification> OpeningTable::classify(std::span<const std::string_view> sans) const {
    return classifyTexts(sans);
}

std::optional<Classification> OpeningTable::classify(std::span<const std::string> sans) const {
    return classifyTexts(sans);
}

template <typename Text>
std::optional<Classification> OpeningTable::classifyTexts(std::span<const Text> sans) const {
    Position position = Position::initial();
    std::optional<Classification> deepest = classifyPosition(position, 0);
    int ply = 0;
    for (const Text& san : sans) {
        const SanResult result = parseSan(position, san);
        if (!result.ok()) break;
        position.play(result.move);
        if (std::optional<Classification> named = classifyPosition(position, ++ply))
            deepest = named;
    }
    return deepest;
}

std::optional<Classification> OpeningTable::classify(std::span<const Move> moves) const {
    return classify(Position::initial(), moves);
}

std::optional<Classification> OpeningTable::classify(const Position& start,
                                                     std::span<const Move> moves) const {
    Position position = start;
    std::optional<Classification> deepest = classifyPosition(position, 0);
    int ply = 0;
    for (const Move move : moves) {
        position.play(move);
        if (std::optional<Classification> named = classifyPosition(position, ++ply))
            deepest = named;
    }
    return deepest;
}

std::optional<Classification> OpeningTable::classifyPosition(const Position& position,
                                                             int ply) const {
    const Opening* opening = find(position.key());
    if (opening == nullptr) return std::nullopt;
    return Classification{opening, ply};
}

std::size_t OpeningTable::rowCount() const {
    buildOnce();
    return rowCount_;
}

std::size_t OpeningTable::positionCount() const {
    buildOnce();
    return openings_.size();
}

const std::vector<RefusedRow>& OpeningTable::refusedRows() const {
    buildOnce();
    return refusedRows_;
}

}  // namespace quorvane::chess
