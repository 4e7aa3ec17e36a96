// The GUI document (gui/gui.xml): the frame of content/game/gui/gui.xml
// (colours, fonts, the document's settings) with every dialog of the files in
// content/game/gui/dialogs/ appended, one or more dialogs a file; and the
// fonts the frame names, from the system's DejaVu folder, packed into
// fonts.pak with the engine's archive writer.
#include "content/generator/ContentParts.h"

#include "core/files/ArchiveWriter.h"

#include <tinyxml.h>

#include <cstdio>
#include <set>
#include <string>

namespace ContentGenerator {

namespace {

const char* const kFontArchive = "fonts.pak";
const char* const kFonts[] = {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique"};

bool Parse(const std::string& file, TiXmlDocument& document)
{
    std::string bytes;
    if (!ReadFile(file, bytes)) {
        std::fprintf(stderr, "content_generator: could not read %s\n", file.c_str());
        return false;
    }
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || document.RootElement() == nullptr) {
        std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), document.ErrorRow(), document.ErrorDesc());
        return false;
    }
    return true;
}

bool WriteGui(const Context& context)
{
    const std::string folder = context.sourceFolder + "game/gui/";
    TiXmlDocument frame;
    if (!Parse(folder + "gui.xml", frame))
        return false;
    TiXmlElement* root = frame.RootElement();
    std::set<std::string> ids;
    for (const std::string& file : ListFiles(folder + "dialogs", ".xml")) {
        TiXmlDocument dialogs;
        if (!Parse(file, dialogs))
            return false;
        // A file holds one dialog, or several below a root of any name.
        TiXmlElement* first = dialogs.RootElement();
        const bool single = first->ValueStr() == "dialog" || first->ValueStr() == "hud";
        for (TiXmlElement* dialog = single ? first : first->FirstChildElement(); dialog != nullptr;
             dialog = single ? nullptr : dialog->NextSiblingElement()) {
            const char* id = dialog->Attribute("id");
            if (id == nullptr || !ids.insert(id).second) {
                std::fprintf(stderr, "%s: a dialog without an id or with one used before\n", file.c_str());
                return false;
            }
            root->InsertEndChild(*dialog);
        }
    }
    return SaveDocument(frame, context, "gui/gui.xml");
}

bool WriteFonts(const Context& context)
{
    Ro3::ArchiveWriter archive;
    for (const char* font : kFonts) {
        const std::string name = std::string(font) + ".ttf";
        std::string bytes;
        if (!ReadFile(context.fontFolder + name, bytes)) {
            std::fprintf(stderr, "content_generator: font %s%s missing (package fonts-dejavu-core)\n",
                         context.fontFolder.c_str(), name.c_str());
            return false;
        }
        if (!archive.AddFile(name.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())))
            return false;
    }
    const std::string path = context.outputFolder + kFontArchive;
    if (!archive.Save(path.c_str())) {
        std::fprintf(stderr, "content_generator: could not write %s\n", path.c_str());
        return false;
    }
    return true;
}

[[maybe_unused]] const bool gGui = RegisterPart("gui/gui.xml", 30, &WriteGui);
[[maybe_unused]] const bool gFonts = RegisterPart("fonts.pak", 31, &WriteFonts);

} // namespace

} // namespace ContentGenerator
