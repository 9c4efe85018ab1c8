// XzLayouts: real games written as xz files in the layouts the writers of xz give.
#include "support/XzLayouts.h"

#include "support/Compression.h"
#include "support/TestFiles.h"

namespace quorvane::testing {

const std::string& xzGamesText() {
    static const std::string text = [] {
        const std::string games = readFile(QUORVANE_EXAMPLES_DIR "/final-masters-2011.pgn");
        std::string repeated;
        while (repeated.size() < 300000)
            repeated += games;
        return repeated;
    }();
    return text;
}

std::vector<std::size_t> xzBlockPieces(std::size_t size) {
    return std::vector<std::size_t>(size / kXzBlockText, kXzBlockText);
}

const std::vector<XzLayout>& xzLayouts() {
    static const std::vector<XzLayout> layouts = {
        {"BlocksWithSizes",
         [] { return xzBlocksCompress(xzGamesText(), xzBlockPieces(xzGamesText().size())); }, true},
        // The index gives every block's sizes, also where the headers do not.
        {"BlocksWithAndWithoutSizes",
         [] {
             return xzBlocksCompress(xzGamesText(), xzBlockPieces(xzGamesText().size()),
                                     {true, false, true, true, false, false, true});
         },
         true},
        {"OneBlockWithoutSizes", [] { return xzCompress(xzGamesText()); }, false},
        {"StreamsJoined",
         [] {
             const std::string& text = xzGamesText();
             const std::size_t third = text.size() / 3;
             return xzBlocksCompress(text.substr(0, third), xzBlockPieces(third)) +
                    std::string(8, '\0') + xzCompress(text.substr(third)) +
                    xzBlocksCompress(text.substr(0, third), {kXzBlockText, 1000}) +
                    std::string(4, '\0');
         },
         true},
    };
    return layouts;
}

}  // namespace quorvane::testing
