#pragma once
// Puts the sponsors' banners into a loaded track scene. These are the
// naming and layout rules its preparation follows.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class AdReplacer {
public:
    // "_alpha" goes before the last '.' after the first character:
    // dir/banner.jpg gives dir/banner_alpha.jpg; a name without such a dot
    // gets it in front.
    static String MakeAlphaFileName(const String& name);
    // Replacement pictures are shipped as DDS: every ".jpg" and then every
    // ".png" becomes ".dds".
    static String MakeReplacementFileName(const String& name);
    // The largest power of two not above height / count (real division), at
    // least 1: the row height of a cached locator texture.
    static int32_t GetLocatorRowHeight(int32_t height, int32_t count);
};

} // namespace Ro3
