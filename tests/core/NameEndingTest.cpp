// The ending of a file's name, in any case: what makes a file part of a collection and an
// archive's member its text.
#include <gtest/gtest.h>

#include <string_view>

#include "core/NameEnding.h"

namespace quorvane {
namespace {

TEST(NameEnding, EndsInAnyCaseOfTheName) {
    const struct {
        const char* name;
        const char* ending;
        bool ends;
    } cases[] = {
        {"twic1600.pgn", ".pgn", true}, {"TWIC1600.PGN", ".pgn", true},
        {"a.Pgn.Zst", ".zst", true},    {".pgn", ".pgn", true},
        {"pgn", ".pgn", false},         {"a.pgnx", ".pgn", false},
        {"a.pgn.gz", ".pgn", false},    {"", ".pgn", false},
        {"a.[gn", ".pgn", false},       {"a.PGN", ".PGN", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endsWithInAnyCase(c.name, c.ending), c.ends) << c.name << " " << c.ending;
        if (std::string_view(c.ending) == ".pgn") {
            EXPECT_EQ(endsWithPgn(c.name), c.ends) << c.name;
        }
    }
}

}  // namespace
}  // namespace quorvane
