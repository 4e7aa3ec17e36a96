#pragma once
// The launcher's background pictures: the main picture with one overlay drawn
// over its top-left corner, blended by the overlay's alpha.
#include "platform/launcher/LauncherControls.h"

namespace Ro3 {

class FileIO;
class Picture;
class String;

class BackgroundComposer {
public:
    // Loads the picture as RGB and, when a name is given, the overlay as RGBA
    // through the file access and composes them; null (logged) when the
    // picture cannot be loaded. An overlay that cannot be loaded leaves the
    // picture plain.
    static LauncherBackground Create(const String& picture, FileIO& fileAccess, const String& overlay);
    // Every channel p of a pixel under an overlay pixel whose alpha a is not 0
    // becomes ((256 - a) * p + a * overlay channel) >> 8, so even a = 255 keeps
    // a trace of the picture; an overlay other than RGBA is not drawn. Null
    // when the picture is not RGB or has no pixels.
    static LauncherBackground Compose(Picture& picture, Picture* overlay);
};

} // namespace Ro3
