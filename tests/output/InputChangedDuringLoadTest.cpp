// An input changed while it is loaded, both programs: whatever stopped the load (a reader's
// diagnostic in bytes that came of the change, a compressed stream cut or damaged by it), the
// change is what is reported, with its status and no output.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "checker/CheckCommandLine.h"
#include "input/GzipText.h"
#include "input/ProgressSource.h"
#include "input/ZstdText.h"
#include "load/LoadProgress.h"
#include "sampler/GamePool.h"
#include "support/Compression.h"
#include "support/FixedClock.h"
#include "support/RewritingSource.h"
#include "support/TestFiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Small pieces: the first is read before the change, every later one after it.
constexpr std::size_t kPieceSize = 64;

// A game whose movetext holds a variation, so that an input ending inside it ends the load
// on a diagnostic.
const std::string kVariationGame =
    "[Event \"Test\"]\n[White \"w\"]\n[Black \"b\"]\n[Result \"1-0\"]\n[ECO \"C20\"]\n\n"
    "1. e4 (1. d4 d5) e5 1-0\n\n";

const std::string kText = testing::makeGame("B12") + testing::makeGame("A00", "0-1") +
                          kVariationGame + testing::makeGame("D10");

std::string cutInsideTheVariation() {
    return kText.substr(0, kText.find("(1. d4") + 6);
}

std::string withTheVariationUnclosed() {
    std::string text = kText;
    text[text.find("d5)") + 2] = ' ';
    return text;
}

std::string withAGameAppendedUnclosed() {
    return kText + "[Event \"Test\"]\n\n1. e4 (1. d4\n";
}

// The compressed bytes of kText, and the same damaged in their middle.
std::string damagedInTheMiddle(std::string compressed) {
    for (std::size_t i = compressed.size() / 2; i < compressed.size() / 2 + 8; ++i)
        compressed[i] = static_cast<char>(compressed[i] ^ 0x5a);
    return compressed;
}

// How the input is stored, and the text read through the rewriting file.
struct Form {
    const char* name;
    bool compressed;
    std::string (*stored)(const std::string& text);
    std::unique_ptr<ByteSource> (*text)(std::unique_ptr<ByteSource> file);
};

const Form kForms[] = {
    {"plain", false, [](const std::string& text) { return text; },
     [](std::unique_ptr<ByteSource> file) { return file; }},
    {"gzip", true, [](const std::string& text) { return testing::gzipCompress(text); },
     [](std::unique_ptr<ByteSource> file) {
         return gzipText(std::make_unique<ProgressSource>(std::move(file)));
     }},
    {"zstd", true, [](const std::string& text) { return testing::zstdCompress(text); },
     [](std::unique_ptr<ByteSource> file) {
         return zstdText(std::make_unique<ProgressSource>(std::move(file)));
     }},
};

// What the file holds once it has changed, from what it held when it was opened.
struct Change {
    const char* name;
    std::string (*plain)();
    std::string (*stored)(const Form& form);
};

const Change kChanges[] = {
    {"truncated", cutInsideTheVariation,
     [](const Form& form) {
         const std::string whole = form.stored(kText);
         return whole.substr(0, whole.size() / 2);
     }},
    {"appended to", withAGameAppendedUnclosed,
     [](const Form& form) {
         const std::string more = form.stored(kText);
         return form.stored(kText) + more.substr(0, more.size() / 2);
     }},
    {"rewritten at its size", withTheVariationUnclosed,
     [](const Form& form) { return damagedInTheMiddle(form.stored(kText)); }},
};

void PrintTo(const Form& form, std::ostream* os) {
    *os << form.name;
}
void PrintTo(const Change& change, std::ostream* os) {
    *os << change.name;
}

std::string changedContent(const Form& form, const Change& change) {
    return form.compressed ? change.stored(form) : change.plain();
}

class InputChangedDuringLoad : public ::testing::TestWithParam<std::tuple<Form, Change>> {
  protected:
    void SetUp() override {
        const auto& [form, change] = GetParam();
        input = dir.write("in.pgn", form.stored(kText));
        replacement = changedContent(form, change);
        ASSERT_NE(replacement, form.stored(kText));
    }

    std::unique_ptr<ByteSource> changingText() const {
        return std::get<0>(GetParam())
            .text(std::make_unique<testing::RewritingSource>(input, replacement, kPieceSize));
    }

    std::string changedMessage() const {
        return "Input file " + input + " has changed since it was loaded\n";
    }

    TempDir dir;
    std::string input;
    std::string replacement;
};

// Followed by a watcher (the progress line on a terminal) or not.
TEST_P(InputChangedDuringLoad, TheSamplerReportsTheChange) {
    for (const bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "watched" : "not watched");
        testing::writeFile(input, std::get<0>(GetParam()).stored(kText));
        std::ostringstream out;
        std::ostringstream err;
        GamePool pool(testing::fixedClock, out, err);
        LoadProgress progress(out);
        if (watched) pool.setLoadObserver(&progress);
        EXPECT_FALSE(pool.load(changingText(), input));
        EXPECT_EQ(err.str(), changedMessage());
        EXPECT_EQ(testing::readFile(input), replacement);
    }
}

TEST_P(InputChangedDuringLoad, TheCheckerReportsTheChangeAndWritesNothing) {
    const std::unique_ptr<ByteSource> text = changingText();
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(checkOpenedInput(*text, input, dir.file("out.pgn"), out, err), 3);
    EXPECT_EQ(err.str(), changedMessage());
    EXPECT_EQ(out.str().find("summary"), std::string::npos) << out.str();
    EXPECT_FALSE(fs::exists(dir.file("out.pgn")));
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Form, Change>>& info) {
    std::string name =
        std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryChange, InputChangedDuringLoad,
                         ::testing::Combine(::testing::ValuesIn(kForms),
                                            ::testing::ValuesIn(kChanges)),
                         caseName);

}  // namespace
}  // namespace quorvane
