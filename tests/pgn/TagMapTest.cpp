// TagMap: lookups, replacement, name order and reuse, small and indexed alike.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pgn/TagMap.h"

namespace quorvane {
namespace {

// Every name of `model` is found with its value, names not in it are not, and iteration
// gives the model's order.
void expectSameAs(const TagMap& tags, const std::map<std::string, std::string>& model) {
    ASSERT_EQ(tags.size(), model.size());
    for (const auto& [name, value] : model) {
        const std::string* found = tags.valueOf(name);
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ(*found, value) << name;
    }
    EXPECT_FALSE(tags.contains("absent"));
    EXPECT_FALSE(tags.contains(""));
    const std::vector<std::pair<std::string, std::string>> inOrder(model.begin(), model.end());
    EXPECT_TRUE(std::equal(tags.begin(), tags.end(), inOrder.begin(), inOrder.end()));
}

// Sizes below, at and well past the point where the index takes over; names inserted out of
// order, some replaced, with iterations (which reorder the entries) in between.
TEST(TagMap, LookupsAgreeWithAModelAtEverySize) {
    for (const std::size_t size :
         {std::size_t{1}, TagMap::kIndexedFrom - 1, TagMap::kIndexedFrom, TagMap::kIndexedFrom + 1,
          5 * TagMap::kIndexedFrom, std::size_t{10000}}) {
        SCOPED_TRACE(size);
        TagMap tags;
        std::map<std::string, std::string> model;
        for (std::size_t i = 0; i < size; ++i) {
            const std::string name = "T" + std::to_string((i * 7919) % size);
            tags.insert_or_assign(name, "v" + std::to_string(i));
            model.insert_or_assign(name, "v" + std::to_string(i));
            if (i % 97 == 0) expectSameAs(tags, model);
        }
        for (std::size_t i = 0; i < size; i += 3) {
            const std::string name = "T" + std::to_string(i);
            tags.insert_or_assign(name, "again");
            model.insert_or_assign(name, "again");
        }
        expectSameAs(tags, model);
        tags.insert_or_assign("T0", "last");
        model.insert_or_assign("T0", "last");
        expectSameAs(tags, model);
    }
}

// A map emptied after a large game is used for the next, small one: nothing of the old
// entries is found.
TEST(TagMap, ClearForgetsEveryNameOfALargeMap) {
    TagMap tags;
    for (int i = 0; i < 1000; ++i)
        tags.insert_or_assign("N" + std::to_string(i), "old");
    tags.clear();
    EXPECT_TRUE(tags.empty());
    EXPECT_FALSE(tags.contains("N5"));
    tags.insert_or_assign("N5", "new");
    tags.insert_or_assign("White", "w");
    expectSameAs(tags, {{"N5", "new"}, {"White", "w"}});
    for (int i = 0; i < 100; ++i)
        tags.insert_or_assign("M" + std::to_string(i), "m");
    EXPECT_FALSE(tags.contains("N6"));
    EXPECT_EQ(tags.at("N5"), "new");
    EXPECT_EQ(tags.size(), 102U);
}

// A map that held a hostile game's 200,000 tags and now holds a small game's copies as the
// small game: were the storage kept for reuse copied too, the 20,000 copies below would copy
// four billion strings.
TEST(TagMap, ACopyHoldsTheEntriesInUseOnly) {
    TagMap tags;
    for (int i = 0; i < 200000; ++i)
        tags.insert_or_assign("Name" + std::to_string(i), "v");
    tags.clear();
    tags.insert_or_assign("White", "w");
    tags.insert_or_assign("Black", "b");
    TagMap copy;
    for (int game = 0; game < 20000; ++game) {
        copy = tags;
        const TagMap constructed(copy);
        ASSERT_EQ(constructed.size(), 2U);
    }
    EXPECT_EQ(copy, tags);
    EXPECT_EQ(*copy.valueOf("White"), "w");
    EXPECT_EQ(copy.valueOf("Name7"), nullptr);
}

}  // namespace
}  // namespace quorvane
