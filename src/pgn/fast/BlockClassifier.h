// BlockClassifier: a block's structural bytes as bit masks, with kernels per instruction set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvane {

// The bytes of a block that the fast game reader stops at, as bit masks: bit i stands for
// byte i of a 64-byte block.
struct BlockMasks {
    // Bytes that may change the reader's state: { ( ) ; " [ ] - * %
    std::uint64_t structural = 0;
    // " and the backslash, which is all a string's end depends on.
    std::uint64_t quoteOrBackslash = 0;
    // } , the end of a brace comment.
    std::uint64_t braceClose = 0;
};

inline constexpr std::size_t kBlockSize = 64;

// The instruction sets the classifier can use. SSE2 and AVX2 exist only on x86-64.
enum class SimdLevel { Scalar, Sse2, Avx2 };

// The widest level this processor runs.
SimdLevel bestSimdLevel();
bool isSupported(SimdLevel level);
// Every level this processor runs, narrowest first (tests run each).
std::vector<SimdLevel> supportedSimdLevels();
const char* nameOf(SimdLevel level);

// Classifies whole blocks and counts line feeds with the instructions of one level, chosen
// once, so that the choice costs one indirect call per batch of blocks and not per byte.
class BlockClassifier {
  public:
    // A level the processor does not run is replaced by the best one it does.
    explicit BlockClassifier(SimdLevel level = bestSimdLevel());

    SimdLevel level() const { return level_; }

    // Masks of `count` blocks of 64 bytes from `blocks`; every byte must be readable.
    void classify(const char* blocks, std::size_t count, BlockMasks* masks) const {
        classify_(blocks, count, masks);
    }
    std::uint64_t countLineFeeds(const char* bytes, std::size_t size) const {
        return countLineFeeds_(bytes, size);
    }

  private:
    using ClassifyFunction = void (*)(const char*, std::size_t, BlockMasks*);
    using CountFunction = std::uint64_t (*)(const char*, std::size_t);

    SimdLevel level_;
    ClassifyFunction classify_;
    CountFunction countLineFeeds_;
};

}  // namespace quorvane
