#pragma once
// The record that ties stored ad statistics to the game, edition and
// installation: big-endian version 1, the three ids as strings, a CRC-32, in
// base64. Statistics of another game or edition are refused; another
// installation (a copied profile file) is only logged.
#include "core/text/String.h"

namespace Ro3 {

class AdIdRecord {
public:
    static constexpr int32_t kVersion = 1;

    static String Encode(const String& gameId, const String& editionId, const String& installationId);
    // Every check runs and logs even after one failed.
    static bool Check(const String& text, const String& gameId, const String& editionId,
                      const String& installationId);
};

} // namespace Ro3
