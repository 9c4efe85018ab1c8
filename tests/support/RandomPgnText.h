// RandomPgnText: seeded PGN-like texts that hold what a reader can trip over.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace quorvane::testing {

// Seeded texts that look like PGN files and hold what a reader can trip over: comments of
// both kinds with brackets, braces, markers and line ends inside, strings with escapes and
// line feeds, escape lines in and out of variations, deep variations, near-markers, NAGs,
// lone carriage returns and CRLF pairs, odd but valid tag layouts, high bytes, and now and
// then a game that is broken in one way the reader refuses, or a text cut short. The same
// seed gives the same text.
class RandomPgnText {
  public:
    explicit RandomPgnText(std::uint32_t seed) : engine_(seed) {}

    // `games` games, about one in twelve of them broken, with whatever the generator puts
    // between them; a fifth of the texts are cut short somewhere.
    std::string text(int games);
    // One game that the reader accepts, with the given ECO value.
    std::string goodGame(const std::string& eco);

  private:
    enum class Fault {
        None,
        MissingTag,
        BadEco,
        MarkerDisagrees,
        BrokenTagPair,
        StrayToken,
        NoMarker,
        OpenVariation,
    };

    std::size_t below(std::size_t bound) { return engine_() % bound; }
    bool chance(double probability) {
        return static_cast<double>(engine_() % 1000000) < probability * 1000000.0;
    }
    template <typename Items>
    const auto& pick(const Items& items) {
        return items[below(std::size(items))];
    }

    std::string game(Fault fault, const std::string& eco);
    std::string tagPair(const std::string& name, const std::string& value);
    std::string brokenTagPair(const std::string& name, const std::string& value);
    std::string movetext(int depth);
    std::string token(int depth);
    std::string comment();
    std::string separator();
    std::string markerAfterBoundary(const std::string& marker);

    std::mt19937 engine_;
};

// `games` games that the reader accepts, from the generator seeded with `seed`, their ECO
// codes one of each letter in turn.
std::string goodGames(std::uint32_t seed, int games);

}  // namespace quorvane::testing
