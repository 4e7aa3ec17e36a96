#pragma once
// guidump's demo menu: the dialog "demo" and the HUD "racehud" of a GUI
// document opened on a stack, driven by a script of key and pointer events,
// its state printed after each; optionally drawn offscreen with OpenGL and
// saved as a PNG picture.
#include <string>

class TiXmlDocument;

namespace GuidumpDemo {

struct Options {
    std::string eventsFile;
    std::string expectedFile;
    std::string screenshotFile;
};

// 0 when every event line was understood, the printed lines match the
// expected ones (when given) and the screenshot was saved (when asked).
int Run(TiXmlDocument& document, const Options& options);

} // namespace GuidumpDemo
