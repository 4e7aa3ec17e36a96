// Texts reach text elements from string tables and from server answers: any
// text (stray "<" and ">", unbalanced tags, endless words, any code point,
// surrogates and characters above U+FFFF) must lay out, scroll and become
// glyph meshes (with and without shadows, as runs and as lines built on
// their own) without a crash, at two sizes, on DejaVu Sans.
#include "core/files/FileIO.h"
#include "core/objects/StartupPhases.h"
#include "gui/GuiTestSupport.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/text/GuiText.h"
#include "render/NullRenderer.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace GuiTextFuzzLocal {

namespace {

const char* kDocument = "<gui fontName=\"arialblack\" fontSize=\"0.03\">"
                        "<color id=\"text\" rgb=\"FFFFFFFF\"/><color id=\"red\" rgb=\"FF0000FF\"/>"
                        "<font id=\"arialblack\" normal=\"DejaVuSans\" bold=\"DejaVuSans-Bold\""
                        " italics=\"DejaVuSans-Oblique\" bolditalics=\"DejaVuSans-BoldOblique\"/></gui>";

struct Setting {
    const char* xml;
};
const Setting kElements[] = {
    {"<p width=\"0.4\" height=\"0.1\" lines=\"3\" halign=\"center\" valign=\"bottom\" shadow=\"text\"/>"},
    {"<p width=\"0.9\" height=\"0.3\" fontSize=\"0.08\" halign=\"right\" style=\"bold\" border=\"0.05\"/>"},
};

struct World {
    World() : scope(kDocument), fileAccess(new Ro3::FileIO()), renderer(nullptr, nullptr)
    {
        fileAccess->AddSearchPath("/usr/share/fonts/truetype/dejavu/", false, false);
        scope.gui->CreateCamera();
        if (scope.gui->GetFontManager() == nullptr)
            std::abort();
        scope.gui->GetFontManager()->SetFileAccess(fileAccess.Get());
        for (const Setting& setting : kElements) {
            documents.push_back(std::make_unique<TiXmlDocument>());
            documents.back()->Parse(setting.xml);
            texts.push_back(std::make_unique<Ro3::GuiText>(nullptr, documents.back()->RootElement()));
            texts.back()->ReleaseAttributeReader();
            texts.back()->BuildSceneNode();
            texts.back()->ScaleWidth(1.0f);
        }
    }
    Ro3GuiTest::GuiScope scope;
    Ro3::Ptr<Ro3::FileIO> fileAccess;
    Ro3::NullRenderer renderer;
    std::vector<std::unique_ptr<TiXmlDocument>> documents;
    std::vector<std::unique_ptr<Ro3::GuiText>> texts;
};

World& TheWorld()
{
    static World* world = [] {
        Ro3::RunPreMainInitializers();
        return new World();
    }();
    return *world;
}

// Bytes below 0x80 are themselves (markup stays likely); a higher byte and
// the two after it make any code point up to 0x1FFFFF.
std::wstring Decode(const uint8_t* data, size_t size)
{
    std::wstring text;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] < 0x80 || i + 2 >= size) {
            text.push_back(static_cast<wchar_t>(data[i]));
            continue;
        }
        const uint32_t code = (static_cast<uint32_t>(data[i] & 0x1F) << 16) |
                              (static_cast<uint32_t>(data[i + 1]) << 8) | data[i + 2];
        text.push_back(static_cast<wchar_t>(code));
        i += 2;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    World& world = TheWorld();
    const std::wstring text = Decode(data + 1, size - 1);
    // The first byte: the first line shown (low three bits), a drop shadow
    // (bit 3) and lines built on their own (bit 4).
    const uint32_t firstLine = data[0] % 8;
    const bool shadow = (data[0] & 0x08) != 0;
    const bool ownLines = (data[0] & 0x10) != 0;
    for (const std::unique_ptr<Ro3::GuiText>& element : world.texts) {
        element->SetShadow(shadow, Ro3::ColorRGBA(0.0f, 0.0f, 0.0f, 0.5f));
        element->SetText(text, false);
        element->SetFirstLine(firstLine);
        element->ScaleWidth(1.0f);
        if (element->GetHeight() < element->GetFontSize() || element->GetRuns().size() > text.size() + 1)
            std::abort();
        if (ownLines && !element->GetRuns().empty())
            element->BuildLines(element->GetRuns().front().lines, 0.0f, 0.0f);
        element->SetFirstLine(0);
    }
    return 0;
}

} // namespace GuiTextFuzzLocal
