// A read error while loading gives one diagnostic, wherever it falls: the reader takes it
// for the end of the input, and must not add a second message about the game it cut short.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "input/ChunkBuffer.h"
#include "pgn/PgnGame.h"
#include "pgn/PgnParser.h"
#include "support/FailingSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

using testing::FailingSource;

// Every construct the reader knows, so that the failing byte lands inside each: tag pairs,
// strings with escapes, comments of both kinds, a NAG, nested variations, an escape line,
// CRLF line ends, and the tag checks at the marker.
const std::string kInput =
    testing::makeGame("B12") +
    "[Event \"Cut \\\"here\\\"\"]\r\n[White \"w\"]\r\n[Black \"b\"]\r\n[Result \"0-1\"]\r\n"
    "[ECO \"C42\"]\r\n\r\n1. e4 {comment} e5 $1 (1... c5 (1... e6 2. d4) 2. Nf3) ; line\r\n"
    "%escape (line\r\n2. Nf3 Nc6 0-1\r\n\r\n" +
    testing::makeGame("E99", "1/2-1/2");

TEST(ReadError, GivesOneDiagnosticWhereverItFallsAndWhateverTheChunkSize) {
    for (const std::size_t chunkSize :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, kChunkSize}) {
        for (std::uint64_t limit = 0; limit < kInput.size(); ++limit) {
            SCOPED_TRACE("chunk size " + std::to_string(chunkSize) + ", failing at byte " +
                         std::to_string(limit));
            FailingSource source(kInput, limit);
            std::ostringstream diagnostics;
            PgnParser parser(source, "games.pgn", diagnostics, ReadPosition{}, chunkSize);
            PgnGame game;
            std::size_t games = 0;
            while (games <= kInput.size() && game.read(parser))
                ++games;
            EXPECT_FALSE(parser.ok());
            EXPECT_LE(games, 3U);
            const std::string text = diagnostics.str();
            ASSERT_EQ(testing::splitLines(text).size(), 1U) << text;
            EXPECT_EQ(text.rfind("info string PGN-Parser: file games.pgn line ", 0), 0U) << text;
            EXPECT_NE(text.find(": Error reading file\n"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace quorvane
