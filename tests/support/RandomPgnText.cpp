// The generator of RandomPgnText: games, comments, variations and the faults it plants.
#include "support/RandomPgnText.h"

#include <array>
#include <string_view>
#include <vector>

namespace quorvane::testing {

namespace {

// Builds PGN-like texts by drawing from weighted tables with one seeded engine. A text is a run of
// games; each game writes its shuffled tag pairs, then movetext, then a marker, and at most one
// planted fault changes one of these steps. Movetext and tokens call each other to nest
// variations. Every draw advances the shared engine, so adding, removing or reordering one changes
// all that follows for the same seed.
constexpr std::array<std::string_view, 4> kResults = {"1-0", "0-1", "1/2-1/2", "*"};
constexpr std::array<std::string_view, 9> kGoodEco = {"A00", "B12", "C42",   "D85",  "E99",
                                                      "A",   "C",   "B\n01", "E2\\0"};
// None begins with a capital A to E, while every entry of kGoodEco does.
constexpr std::array<std::string_view, 5> kBadEco = {"F00", "", "a00", " B00", "\\A00"};
// Moves and the like, and symbols that only look like termination markers.
constexpr std::array<std::string_view, 30> kMoves = {
    "e4",   "e5",   "Nf3",   "Nc6", "O-O",   "O-O-O", "exd5",  "e8=Q#", "Qxf7+",  "1.",
    "12.",  "3...", "41...", "$1",  "$",     "$13",   "!?",    "?",     "--",     "Z0",
    "a1-0", "11-0", "1-00",  "1/2", "0-1-0", "1-0a",  "$11-0", "}1-0",  "\\x1-0", "\xc3\xa9",
};
// The repeated single space is a weight: it comes up in 5 of 13 draws. No entry is empty, so
// neighbouring tokens never run together.
constexpr std::array<std::string_view, 13> kSeparators = {
    " ", " ", " ", " ", " ", "\n", "\r\n", "\t", "  ", "\r", "\n\n", "\v", "\f",
};
// No text may hold a closing brace, which would end the comment early and spill the rest into the
// game.
constexpr std::array<std::string_view, 12> kCommentTexts = {
    "",
    "good move",
    "[%clk 0:02:10.4]",
    "{ not nested",
    "1-0",
    "a ( b ) c",
    "\n%x\n",
    "\"",
    "[Result \"0-1\"]",
    "*",
    "line\r\nend",
    "]",
};
constexpr std::array<std::string_view, 8> kOtherTags = {
    "Event", "Site", "Date", "Round", "WhiteElo", "TimeControl", "Annotator", "PlyCount",
};
// Values go between quotes unescaped, so none may hold a quote or a backslash.
constexpr std::array<std::string_view, 7> kOtherValues = {
    "Player", "", "2011.01.01", "a-b (c)", "x [y] z", "\xc3\xb6", "1-0",
};

}  // namespace

std::string RandomPgnText::text(int games) {
    std::string text;
    if (chance(0.1)) text += "\xef\xbb\xbf";  // a byte-order mark
    for (int i = 0; i < games; ++i) {
        if (chance(0.1)) text += comment() + separator();
        if (chance(0.05)) text += "%escape line (with [brackets] and {braces}\n";
        // 1 + below(7) gives 1 to 7, every Fault but None; the 7 must follow the enum when a fault
        // is added.
        const Fault fault = chance(0.08) ? static_cast<Fault>(1 + below(7)) : Fault::None;
        text += game(fault, std::string(pick(kGoodEco)));
    }
    if (chance(0.2)) text.resize(below(text.size() + 1));  // cut short anywhere
    return text;
}

std::string RandomPgnText::goodGame(const std::string& eco) {
    return game(Fault::None, eco);
}

std::string RandomPgnText::game(Fault fault, const std::string& eco) {
    std::string result(pick(kResults));
    std::vector<std::string> names = {"White", "Black", "Result", "ECO"};
    for (int i = 0; i < 3; ++i)
        names.emplace_back(pick(kOtherTags));
    if (fault == Fault::MissingTag) names.erase(names.begin() + static_cast<long>(below(4)));
    if (chance(0.1)) names.emplace_back("ECO");  // a second pair replaces the first
    std::string text;
    // Without this fault the index is names.size(), which no pass of the loop reaches.
    const std::size_t broken = fault == Fault::BrokenTagPair ? below(names.size()) : names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Shuffles while writing: position i takes a random name from those not yet written, so
        // each name is written exactly once.
        const std::size_t j = i + below(names.size() - i);
        std::swap(names[i], names[j]);
        const std::string value = names[i] == "Result" ? result
                                  : names[i] == "ECO"
                                      ? (fault == Fault::BadEco ? std::string(pick(kBadEco)) : eco)
                                      : std::string(pick(kOtherValues));
        text += i == broken ? brokenTagPair(names[i], value) : tagPair(names[i], value);
        text += chance(0.9) ? "\n" : separator();
    }
    text += chance(0.8) ? "\n" : separator();
    text += movetext(0);
    if (fault == Fault::StrayToken) {
        text += pick(std::array<std::string_view, 4>{")", "]", "\"at game level\"", "[ ]"});
        text += separator();
    }
    // Nothing closes this variation, so the marker added below lies inside it.
    if (fault == Fault::OpenVariation) text += "( e4 ";
    if (chance(0.05)) text += "[Result \"" + result + "\"] ";  // a tag pair after the moves
    if (fault == Fault::MarkerDisagrees) {
        const std::string other(pick(kResults));
        // The Result pair is already written, so only the marker changes. If the draw equals the
        // result, "1-0" becomes "*", while "*" becomes "*x" and then "1-0" on the next line.
        result = other == result ? "*" + std::string(result == "*" ? "x" : "") : other;
        if (result == "*x") result = "1-0";
    }
    if (fault != Fault::NoMarker) text += markerAfterBoundary(result);
    text += pick(std::array<std::string_view, 8>{"\n\n", "\n\n", "\n", "\r\n\r\n", " ", "",
                                                 " {after}\n", "\n\n\n"});
    return text;
}

std::string RandomPgnText::tagPair(const std::string& name, const std::string& value) {
    if (chance(0.92)) return "[" + name + " \"" + value + "\"]";
    // Layouts the reader accepts, though they are rare in real files.
    switch (below(7)) {
        case 0:
            return "[" + name + "  \"" + value + "\"]";
        case 1:
            return "[" + name + "\t\"" + value + "\"\t]";
        case 2:
            return "[" + name + "\"" + value + "\"]";
        case 3:
            return "[ " + name + " \"" + value + "\"]";
        case 4:
            return "[" + name + " {c}\n\"" + value + "\" ]";
        case 5:
            return "[" + name + " \"" + value + "\"][Extra \"\\\"q\\\\\"]";
        default:
            return "[" + name + " \"" + value + "\"] [Note \"two\nlines\"]";
    }
}

std::string RandomPgnText::brokenTagPair(const std::string& name, const std::string& value) {
    switch (below(5)) {
        case 0:
            return "[" + name + " \"" + value + "\"";  // not closed before the next one
        case 1:
            return "[\"" + value + "\"]";
        case 2:
            return "[42 \"" + value + "\"]";
        case 3:
            // The percent sign opens a line, which makes that line an escape and hides the value
            // and the closing bracket.
            return "[" + name + "\n%\"" + value + "\"]";
        default:
            return "[" + name + "]";
    }
}

std::string RandomPgnText::movetext(int depth) {
    std::string text;
    const std::size_t tokens = below(depth == 0 ? 30 : 8);
    for (std::size_t i = 0; i < tokens; ++i)
        text += token(depth) + separator();
    return text;
}

std::string RandomPgnText::token(int depth) {
    const std::size_t kind = below(100);
    if (kind < 60) return std::string(pick(kMoves));
    if (kind < 76) return comment();
    // The depth limit ends the recursion between token and movetext; from depth 12 on, these draws
    // fall through to the escape line. The 40 extra parentheses add nesting without counting
    // towards depth.
    if (kind < 84 && depth < 12) {
        // Now and then a long chain, for deep nesting.
        const auto extra = static_cast<std::size_t>(chance(0.05) ? 40 : 0);
        return std::string(extra, '(') + "(" + movetext(depth + 1) + ")" + std::string(extra, ')');
    }
    if (kind < 88) return "\n%escape ( ) [ ] {\n";
    if (kind < 92) return "; line comment } ( 1-0\n";
    // At game level the last 8 in 100 draws give carriage returns instead, since a bare marker or
    // bracket here would end or break the game.
    if (depth == 0) return pick(std::array<std::string_view, 3>{"\r", "\r\r\n", "{\r}"}).data();
    // Only a variation passes over these.
    if (kind < 96) return pick(std::array<std::string_view, 4>{"*", "1-0", "[", "]"}).data();
    return "\"string ( in variation \\\" )\"";
}

std::string RandomPgnText::comment() {
    return "{" + std::string(pick(kCommentTexts)) + "}";
}

std::string RandomPgnText::separator() {
    return std::string(pick(kSeparators));
}

// Markers after the tokens that can end right before them.
std::string RandomPgnText::markerAfterBoundary(const std::string& marker) {
    if (chance(0.9)) return marker;
    // No separator follows the drawn piece, so the marker touches it, as in "12.1-0" or "{c}1-0".
    return pick(std::array<std::string_view, 6>{"{c}", "(e4)", "12.", "...", "[Site \"x\"]", "\r"})
               .data() +
           marker;
}

std::string goodGames(std::uint32_t seed, int games) {
    static constexpr const char* kEcoCodes[] = {"A04", "B33", "C65", "D37", "E60"};
    RandomPgnText generator(seed);
    std::string text;
    // One generator serves all games, so they differ from each other. Seven games take the codes
    // A04, B33, C65, D37, E60, A04, B33.
    for (int i = 0; i < games; ++i)
        text += generator.goodGame(kEcoCodes[i % 5]);
    return text;
}

}  // namespace quorvane::testing
