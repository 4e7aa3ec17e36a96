#pragma once
// Puts the sponsors' banners into a loaded track scene. These are the
// naming and layout rules its preparation follows.
#include "core/text/String.h"

#include <string>

#include <cstdint>

namespace Ro3 {

class AdLocatorDefinition;
class LocatorColumn;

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

    // A locator texture's list file is downloaded-cache content: a larger one
    // is not read and leaves the cache invalid.
    static constexpr int64_t MAX_LOCATOR_LIST_BYTES = 65536;
    // The list file's text: the banner files of the distinct banners, one
    // after another with nothing between.
    static std::string MakeLocatorCacheList(AdLocatorDefinition& definition);
    // Whether a list file's bytes name exactly the definition's banners.
    static bool IsLocatorListValid(const uint8_t* bytes, int64_t size, AdLocatorDefinition& definition);
    // A cached texture of that height holds banners of equal height: rows and
    // each distinct banner's v range (a rotating definition's repeated first
    // banner keeps the range of the first). False, nothing changed, for a
    // texture lower than one pixel row per banner.
    static bool PlaceCachedRows(AdLocatorDefinition& definition, int32_t textureHeight);
    // A composed texture: rows and v ranges from its column; banners without
    // a picture keep their corners, and so does a rotating definition's
    // repeated first banner.
    static void PlaceColumnRows(AdLocatorDefinition& definition, const LocatorColumn& column);
};

} // namespace Ro3
