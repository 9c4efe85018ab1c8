// Finding the members of a BGZF file from their headers: every member as bgzip writes them, the
// text they decode to one by one, and every other gzip file left to the reader of the stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/MemorySource.h"
#include "input/formats/gzip/BgzfMemberCodec.h"
#include "input/formats/gzip/BgzfMembers.h"
#include "input/formats/gzip/GzipText.h"
#include "support/Compression.h"
#include "support/RandomPgnText.h"
#include "support/ToolForms.h"

namespace quorvane {
namespace {

using testing::bgzfCompress;
using testing::kBgzfMemberText;

std::string sampleText() {
    testing::RandomPgnText generator(31);
    std::string text;
    while (text.size() < 300000)
        text += generator.goodGame("D37");
    return text;
}

std::optional<std::vector<BgzfMember>> membersOf(const std::string& bytes) {
    MemorySource source(bytes);
    return findBgzfMembers(source);
}

std::string decodedMemberByMember(const std::string& bytes,
                                  const std::vector<BgzfMember>& members) {
    MemorySource source(bytes);
    BgzfMemberCodec codec(members);
    std::string text;
    std::vector<char> scratch;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::optional<std::uint64_t> size = codec.countDecodedBytes(source, i, scratch);
        if (!size) return "member " + std::to_string(i) + " does not decode to its size";
        text.append(scratch.data(), static_cast<std::size_t>(*size));
    }
    return text;
}

TEST(BgzfMembers, EveryMemberIsFoundAndDecodesAlone) {
    const std::string text = sampleText();
    const std::vector<std::string> files = {
        bgzfCompress(text),
        bgzfCompress(text, {100, 70000, 1}),
        testing::compressed(text, "bgzip", {"-c"}).value_or(bgzfCompress(text)),
    };
    for (const std::string& bytes : files) {
        const std::optional<std::vector<BgzfMember>> members = membersOf(bytes);
        ASSERT_TRUE(members);
        EXPECT_GE(members->size(), text.size() / kBgzfMemberText + 1);
        EXPECT_EQ(members->back().decodedSize, 0U) << "the end-of-file member";
        EXPECT_EQ(decodedMemberByMember(bytes, *members), text);
    }
}

TEST(BgzfMembers, OtherGzipFilesAreLeftToTheStreamReader) {
    const std::string text = sampleText();
    const std::string bgzf = bgzfCompress(text);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"gzip members without sizes", testing::gzipCompress(text, {1000})},
        {"cut short", bgzf.substr(0, bgzf.size() - 3)},
        {"cut inside a member", bgzf.substr(0, bgzf.size() / 2)},
        {"zero bytes after the last member", bgzf + std::string(8, '\0')},
        {"other bytes after the last member", bgzf + "junk"},
    };
    for (const auto& test : cases)
        EXPECT_FALSE(membersOf(test.bytes)) << test.name;
}

// A member whose trailer gives another size than it decodes to, and one of a single member of
// text, are read as a stream.
TEST(BgzfMembers, WhatCannotBeReadMemberByMemberIsReadAsAStream) {
    std::string wrongSize = bgzfCompress(sampleText());
    // The end-of-file member is last; the member of text before it ends 28 bytes earlier.
    wrongSize[wrongSize.size() - 28 - 4] ^= 0x01;
    MemorySource wrong(wrongSize);
    FrameSizes sizes;
    const std::unique_ptr<FrameCodec> codec = bgzfMembers(wrong, 2, sizes);
    ASSERT_TRUE(codec) << "its trailers' sizes are taken, to be proved by the decoding";
    std::vector<char> scratch;
    EXPECT_FALSE(codec->countDecodedBytes(wrong, codec->frameCount() - 2, scratch));

    const std::string oneMember = bgzfCompress("[White \"a\"]\n");
    MemorySource one(oneMember);
    EXPECT_FALSE(bgzfMembers(one, 2, sizes));
}

}  // namespace
}  // namespace quorvane
