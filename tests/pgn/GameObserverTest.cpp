// What PgnGame::read tells a GameObserver, and the tags it keeps, read from bytes in memory
// (where plain tag pairs and runs of moves are taken straight in the buffer) against the same
// bytes handed over one at a time (where every token is read on its own): the same events,
// texts, positions, verdicts and diagnostics.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "pgn/GameObserver.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "pgn/PgnTokenizer.h"

namespace quorvane {
namespace {

// Every call of the observer, and where each game's reading ended, as one text.
class Recorder final : public GameObserver {
  public:
    void tagPair(std::string_view name, std::string_view value, const TokenStart& open,
                 std::uint64_t close) override {
        out_ << "tag " << name << '=' << value << " [" << at(open) << " ]@" << close << '\n';
    }
    void mainLineSymbol(std::string_view text, const TokenStart& start) override {
        out_ << "move " << text << ' ' << at(start) << '\n';
    }
    void gameRead(bool whole, const PgnTokenizer& reader, const PgnGame& game) {
        out_ << (whole ? "game " : "stop ") << reader.line() << ':' << reader.column() << '@'
             << reader.offset() << (reader.ok() ? "" : " " + reader.diagnostic().message);
        for (const auto& [name, value] : game.tags)
            out_ << ' ' << name << '=' << value;
        out_ << '\n';
    }
    std::string text() const { return out_.str(); }

  private:
    static std::string at(const TokenStart& start) {
        return std::to_string(start.line) + ':' + std::to_string(start.column) + '@' +
               std::to_string(start.offset);
    }
    std::ostringstream out_;
};

// Every game of `reader`, read on past refusals as the checker reads a range.
template <typename Reader>
std::string readAll(Reader& reader, bool observed) {
    Recorder recorder;
    PgnGame game;
    for (std::size_t games = 0; !reader.atEnd() && games < 1000; ++games) {
        const bool whole = game.read(reader, observed ? &recorder : nullptr);
        recorder.gameRead(whole, reader, game);
        reader.clearDiagnostic();
    }
    return recorder.text();
}

std::string readInMemory(const std::string& text, bool observed) {
    PgnTokenizer tokenizer(text);
    return readAll(tokenizer, observed);
}

std::string readByteByByte(const std::string& text, bool observed) {
    MemorySource source(text);
    std::ostringstream quiet;
    PgnParser parser(source, "games.pgn", quiet, ReadPosition{}, 1);
    return readAll(parser, observed);
}

// Tag pairs in their plain form and in each form next to it, moves, and what stands between.
const std::vector<std::string>& pieces() {
    static const std::vector<std::string> kPieces = {
        "[White \"w\"]",
        "[Black \"b\"]",
        "[Result \"1-0\"]",
        "[Result \"*\"]",
        "[ECO \"A00\"]",
        "[ECO \"\"]",
        "[Event \"\"]",
        "[Site  \"x y\"]",
        "[Name\"v\"]",
        "[ Name \"v\"]",
        "[Name \"v\" ]",
        "[Name \"a\\\"b\"]",
        "[Name \"a\r\nb\"]",
        "[Name \"v\"]\r\n",
        "[12 \"v\"]",
        "[Name \"v\"",
        "[Name \"v\"}",
        "[Name {c} \"v\"]",
        "[Name\t\"v\"]",
        "[N-1/2:_+#= \"\x80\"]",
        "\n",
        "\r\n",
        " ",
        "1.",
        "e4",
        "Nf3+",
        "O-O",
        "e8=Q#",
        "!?",
        "1-0",
        "*",
        "{c}",
        "{a\nb}",
        "(1. d4)",
        ")",
        "$1",
        "\"s\"",
        "%esc\n",
        "]",
        "\x80",
    };
    return kPieces;
}

TEST(GameObserver, TheBufferedReadingTellsWhatTheReadingOfEachTokenTells) {
    std::mt19937 engine(20270105U);
    std::uniform_int_distribution<std::size_t> pick(0, pieces().size() - 1);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (int piece = 0; piece < 1 + round % 40; ++piece)
            text += pieces()[pick(engine)];
        SCOPED_TRACE("text: " + text);
        for (const bool observed : {true, false}) {
            ASSERT_EQ(readInMemory(text, observed), readByteByByte(text, observed));
        }
    }
}

TEST(GameObserver, APlainTagPairIsToldWithItsPositions) {
    const std::string text = "[White \"w\"]\n[Black \"b\"] [Result \"1-0\"]\n1. e4 1-0\n";
    EXPECT_EQ(readInMemory(text, true),
              "tag White=w [1:1@0 ]@10\n"
              "tag Black=b [2:1@12 ]@22\n"
              "tag Result=1-0 [2:13@24 ]@37\n"
              "move e4 3:4@42\n"
              "stop 4:0@48 'ECO' required (in game above current line) Black=b Result=1-0 "
              "White=w\n"
              "stop 4:1@49\n");
}

}  // namespace
}  // namespace quorvane
