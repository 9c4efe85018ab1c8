// The reader's messages for the games it reads to their marker and refuses, as strings the
// tests build expectations from, taken from the reader's own table.
#pragma once

#include <string>

#include "pgn/RefusalReason.h"

namespace quorvane::testing {

inline std::string messageOf(RefusalReason reason) {
    return std::string(textOf(reason).message);
}

inline const std::string kMarkerDiffersFromResult =
    messageOf(RefusalReason::MarkerDiffersFromResult);
inline const std::string kAsteriskDiffersFromResult =
    messageOf(RefusalReason::AsteriskDiffersFromResult);
inline const std::string kWhiteMissing = messageOf(RefusalReason::WhiteMissing);
inline const std::string kBlackMissing = messageOf(RefusalReason::BlackMissing);
inline const std::string kResultMissing = messageOf(RefusalReason::ResultMissing);
inline const std::string kEcoRequired = messageOf(RefusalReason::EcoRequired);
inline const std::string kEcoLetterExpected = messageOf(RefusalReason::EcoLetterExpected);

}  // namespace quorvane::testing
