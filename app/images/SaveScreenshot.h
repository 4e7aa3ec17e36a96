#pragma once
// Stores the renderer's current frame as a PNG file in the working folder,
// named after the local date and time ("yyyymmddhhmmss.png"); two shots
// within one second share the name, and the second overwrites the first.
// The frame's rows come bottom row first, as OpenGL reads them.
#include "core/text/String.h"

namespace Ro3 {

class Renderer;

// True when the file was written; a failed save is logged. The name of the
// file is stored in savedName when given.
bool SaveScreenshot(Renderer& renderer, String* savedName = nullptr);

} // namespace Ro3
