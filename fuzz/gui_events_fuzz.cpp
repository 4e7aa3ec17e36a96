// Scripted event sequences fed into guidump's demo menu: the bytes are a
// script of lines "time kind code x y" (lines that are not events are
// skipped), played against the dialog "demo" and the HUD "racehud" of the
// demo document on a GUI system with the null renderer. Whatever the keys,
// characters, clicks, wheel steps and times, the menu must open and close
// its dialogs, scroll its view and take text without reading or writing
// outside what it owns, and finish in bounded time.
#include "GuidumpDemo.h"

#include "core/objects/StartupPhases.h"
#include "core/xml/XmlParse.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace GuiEventsFuzzLocal {

namespace {

TiXmlDocument* LoadDemoDocument()
{
    const std::string path = std::string(RO3_SOURCE_DIR) + "/content/gui/demo.xml";
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string text = bytes.str();
    Ro3::NormalizeXmlLineEnds(text);
    auto* document = new TiXmlDocument();
    if (!Ro3::ParseXmlText(*document, path.c_str(), text, TIXML_ENCODING_UNKNOWN) ||
        document->RootElement() == nullptr) {
        std::fprintf(stderr, "gui_events_fuzz: cannot read '%s'\n", path.c_str());
        std::abort();
    }
    return document;
}

TiXmlDocument& DemoDocument()
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    static TiXmlDocument* document = LoadDemoDocument();
    return *document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 14))
        return 0;
    TiXmlDocument& document = DemoDocument();
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<GuidumpDemo::ScriptEvent> events;
    GuidumpDemo::ReadScript(script, "fuzz input", false, events);
    std::vector<std::string> printed;
    GuidumpDemo::Play(document, events, std::string(), printed);
    return 0;
}

} // namespace GuiEventsFuzzLocal
