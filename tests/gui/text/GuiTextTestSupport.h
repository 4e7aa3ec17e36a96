#pragma once
// Text elements for the text tests: a GUI system on a 1024 x 768 window
// whose document defines the colours and the DejaVu Sans fonts the tests
// use, its font manager reading the installed DejaVu folder, and elements
// built from XML text without dialogs.
#include "core/files/FileIO.h"
#include "gui/GuiTestSupport.h"
#include "gui/fonts/FontTestSupport.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/text/GuiText.h"

#include <tinyxml.h>

#include <memory>
#include <string>

namespace Ro3TextTest {

inline const char* TextGuiDocument()
{
    return "<gui fontName=\"arialblack\" fontSize=\"0.03\">"
           "<color id=\"text\" rgb=\"FFFFFFFF\"/>"
           "<color id=\"emphasis\" rgb=\"FFFF00FF\"/>"
           "<color id=\"red\" rgb=\"FF0000FF\"/>"
           "<color id=\"shade\" rgb=\"00000080\"/>"
           "<font id=\"arialblack\" normal=\"DejaVuSans\" bold=\"DejaVuSans-Bold\" italics=\"DejaVuSans-Oblique\""
           " bolditalics=\"DejaVuSans-BoldOblique\"/>"
           "</gui>";
}

class TextScope {
public:
    TextScope() : scope(TextGuiDocument()), fileAccess(new Ro3::FileIO())
    {
        fileAccess->AddSearchPath(Ro3Test::DejaVuFolder(), false, false);
        scope.gui->CreateCamera();
        fonts = scope.gui->GetFontManager();
        if (fonts != nullptr)
            fonts->SetFileAccess(fileAccess.Get());
    }

    // A text element of the template, laid out with its width scaled by the
    // layout width (0: not laid out).
    Ro3::GuiText* Make(const char* xml, float layoutWidth = 1.0f)
    {
        documents.push_back(std::make_unique<TiXmlDocument>());
        documents.back()->Parse(xml);
        elements.push_back(std::make_unique<Ro3::GuiText>(nullptr, documents.back()->RootElement()));
        Ro3::GuiText* text = elements.back().get();
        text->ReleaseAttributeReader();
        text->BuildSceneNode();
        if (layoutWidth > 0.0f)
            text->ScaleWidth(layoutWidth);
        return text;
    }

    Ro3GuiTest::GuiScope scope;
    Ro3::Ptr<Ro3::FileIO> fileAccess;
    Ro3::GuiFontManager* fonts = nullptr;
    std::vector<std::unique_ptr<TiXmlDocument>> documents;
    std::vector<std::unique_ptr<Ro3::GuiText>> elements;
};

} // namespace Ro3TextTest
