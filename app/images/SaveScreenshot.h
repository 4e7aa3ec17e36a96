#pragma once
// Stores the frame on screen as a PNG file named after the local date and
// time, "screenshot-YYYY-MM-DD-hh-mm-ss.png"; two shots within one second
// share the name, and the second overwrites the first. The frame's rows come
// bottom row first, as OpenGL reads them. The screenshot service of the
// application's key handler (F11) saves the next frame the current renderer
// shows into the user's pictures folder.
#include "core/text/String.h"

#include <functional>

namespace Ro3 {

class Renderer;

// True when the file was written into the folder (made when missing; empty:
// the working folder); a failed save is logged. The file's name (without the
// folder) is stored in savedName when given.
bool SaveScreenshot(Renderer& renderer, const String& folder, String* savedName = nullptr);

// The same for the next frame the renderer shows, read while it is finished
// and not yet shown: what a running program's screenshot saves on every
// display (a double-buffered window's shown frame cannot be read back on
// every driver). done hears the saved file's name, or an empty one when the
// save failed (logged).
void SaveNextShownFrame(Renderer& renderer, const String& folder, std::function<void(const String& savedName)> done);

// The same saved as the PNG file of that path (its folder made when missing),
// where a program that names its shots itself wants it: written there, no
// other file of the folder is touched, so programs shooting into one folder
// in the same second keep each their own picture. done hears whether it was
// saved (a failure is logged).
void SaveNextShownFrameAs(Renderer& renderer, const String& path, std::function<void(bool saved)> done);

// The name of a shot taken at the time (seconds since 1970, local time).
String ScreenshotName(int64_t seconds);

// Sets the application's screenshot service.
void InstallScreenshotService();

} // namespace Ro3
