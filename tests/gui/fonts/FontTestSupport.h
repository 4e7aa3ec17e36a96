#pragma once
// A font manager over the installed DejaVu fonts for the font and text tests:
// its file access searches the DejaVu folder alone, and its font table maps
// the ids the GUI document uses onto the DejaVu Sans faces.
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/system/GuiFontEntry.h"

#include <map>
#include <memory>
#include <string>

namespace Ro3Test {

inline const char* DejaVuFolder() { return "/usr/share/fonts/truetype/dejavu/"; }

class FontFixture {
public:
    // A screen of that height with square pixels.
    explicit FontFixture(int32_t screenHeight = 768, float pixelAspect = 1.0f)
        : fileAccess(new Ro3::FileIO()),
          manager(std::make_unique<Ro3::GuiFontManager>(512, 512, pixelAspect / static_cast<float>(screenHeight),
                                                        1.0f / static_cast<float>(screenHeight)))
    {
        fileAccess->AddSearchPath(DejaVuFolder(), false, false);
        manager->SetFileAccess(fileAccess.Get());
        Define("arialblack", "DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique", "");
        manager->SetFontFilesLookup([this](const Ro3::String& id) -> const Ro3::GuiFontEntry* {
            auto found = entries.find(id.GetText());
            return found != entries.end() ? &found->second : nullptr;
        });
    }

    void Define(const char* id, const char* normal, const char* bold, const char* italics, const char* bolditalics,
                const char* fallback)
    {
        Ro3::GuiFontEntry entry;
        entry.id = id;
        entry.normal = normal;
        entry.bold = bold;
        entry.italics = italics;
        entry.bolditalics = bolditalics;
        entry.fallback = fallback;
        entries[id] = entry;
    }

    Ro3::Ptr<Ro3::FileIO> fileAccess;
    std::map<std::string, Ro3::GuiFontEntry> entries;
    std::unique_ptr<Ro3::GuiFontManager> manager;
};

} // namespace Ro3Test
