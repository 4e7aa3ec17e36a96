#pragma once
// Checks the bytes of a picture before they reach the image library. Only PNG
// and JPEG files are pictures here, told apart by their signatures whatever
// the file is called: the library's readers of other kinds trust the sizes in
// their headers. The size a file declares (the PNG header chunk, the JPEG
// frame header) is read first, so that a picture too large to decode is
// refused before the library allocates or decodes anything. The library's PNG
// reader never returns from some PNG files cut short (it keeps asking for
// bytes past the end), so a PNG must also be whole: every chunk inside the
// bytes with a matching CRC-32, up to and including the end chunk.
#include <cstdint>

namespace Ro3 {

class PictureCheck {
public:
    enum Type : int32_t { UNKNOWN = 0, PNG = 1, JPEG = 2 };

    static bool IsPng(const uint8_t* bytes, int64_t size);
    static bool IsJpeg(const uint8_t* bytes, int64_t size);
    // From the signature alone.
    static Type GetType(const uint8_t* bytes, int64_t size);
    // True for bytes that are no PNG, and for a whole PNG.
    static bool IsSafeToLoad(const uint8_t* bytes, int64_t size);
    // The width and height the picture declares: a PNG's from its header chunk,
    // which must come first; a JPEG's from its frame header, found by walking
    // the marker segments before the first scan. False when there is none or a
    // segment runs past the end.
    static bool ReadDeclaredSize(const uint8_t* bytes, int64_t size, int64_t& width, int64_t& height);
    // The scans of a JPEG (start-of-scan markers outside the coded data), or
    // -1 when a marker segment anywhere in it runs past the end of the bytes:
    // the library's reader never returns from skipping past the end. The
    // decoder passes over the whole picture for each scan of a progressive
    // JPEG, so a few bytes a scan could keep it busy for minutes.
    static int64_t CountJpegScans(const uint8_t* bytes, int64_t size);
    // Far more than any encoder writes (a progressive JPEG has about ten).
    static constexpr int64_t MAX_JPEG_SCANS = 100;
    // Each edge from 1 to ImageLoader::MAX_EDGE and no more pixels than
    // ImageLoader::MAX_PIXELS.
    static bool IsAcceptedSize(int64_t width, int64_t height);
};

} // namespace Ro3
