#pragma once
// Reads a picture file through the file access into raw pixels.
#include "app/images/Picture.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class FileIO;
class String;

// The picture converted to luminance, RGB or RGBA bytes for 1, 3 or 4 bytes per
// pixel; null for any other count (without touching the file), for a file that
// cannot be read, and for bytes the image library cannot load (each logged).
std::unique_ptr<Picture> LoadPicture(const String& path, FileIO& fileIO, int32_t bytesPerPixel);

} // namespace Ro3
