#pragma once
// guidump's demo menu: the dialog "demo" and the HUD "racehud" of a GUI
// document opened on a stack, driven by a script of key and pointer events,
// its state printed after each; optionally drawn offscreen with OpenGL and
// saved as a PNG picture.
#include <istream>
#include <string>
#include <vector>

#include "core/objects/Ptr.h"

class TiXmlDocument;

namespace Ro3 {
class Node;
}

namespace GuidumpDemo {

// The pictures the demo document names, as plain coloured quads, for the GUI
// system's RegisterScene.
Ro3::Ptr<Ro3::Node> DemoPictures();

// One line of a script: "time kind code x y".
struct ScriptEvent {
    double time = 0.0;
    std::string kind;
    std::string code;
    float x = 0.0f;
    float y = 0.0f;
    std::string line;
};

// Reads the script's lines; blank lines and lines starting with "#" are
// skipped. Strict: false, with a message naming the source, at the first
// line that is not an event or past 10,000 events. Lenient: such lines are
// skipped and reading stops at 10,000 events.
bool ReadScript(std::istream& in, const std::string& source, bool strict, std::vector<ScriptEvent>& events);

// Opens the demo menu on a stack of a GUI system made from the document (the
// null renderer draws, or OpenGL offscreen when a screenshot file is named),
// plays the events and appends one line per event (and a first one) to
// printed. 0 when every event was understood and the screenshot was saved.
int Play(TiXmlDocument& document, const std::vector<ScriptEvent>& events, const std::string& screenshotFile,
         std::vector<std::string>& printed);

struct Options {
    std::string eventsFile;
    std::string expectedFile;
    std::string screenshotFile;
};

// 0 when every event line was understood, the printed lines match the
// expected ones (when given) and the screenshot was saved (when asked).
int Run(TiXmlDocument& document, const Options& options);

} // namespace GuidumpDemo
