// The demo edition's advertising: the ad definitions of the application
// configuration (AddDemoAdDefinitions) and the ad folder the game is started
// with ("-omrapath omra": the edition's folder "omra/DEMO/"):
//   omra/DEMO/banners.xml            two banners on the main menu's two named
//                                    slots
//   omra/DEMO/menu_banner_a.png, _b  the menu banners' pictures
// No splash slots: a splash that the edition configures shows the content's
// own pictures (gui/splash/).
// The GUI shows a named slot where an element's picture carries the slot's
// name: "menu_banner_a" and "menu_banner_b" are quads of the "gui/logos"
// scene (GuiScenePart) that the main menu shows; the ad manager counts how
// long and how large they are seen.
#include "content/generator/ContentParts.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>

namespace ContentGenerator {

namespace {

constexpr const char* kAdFolder = "omra/DEMO/";

struct DemoSlot {
    int id;
    const char* name;
};
const DemoSlot kMenuSlots[] = {{1, "menu_banner_a"}, {2, "menu_banner_b"}};

struct DemoBanner {
    int id;
    int group;
    const char* file;
    int slot;
};
const DemoBanner kBanners[] = {
    {101, 1, "menu_banner_a.png", 1},
    {102, 1, "menu_banner_b.png", 2},
};

TiXmlElement* AddAdElement(TiXmlNode* parent, const char* name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

std::string SlotList(const DemoSlot* slots, size_t count)
{
    std::string list;
    for (size_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : ";") + std::to_string(slots[i].id);
    return list;
}

void AddSlotGroup(TiXmlElement* groups, int id, const DemoSlot* slots, size_t count)
{
    TiXmlElement* group = AddAdElement(groups, "adslotgroup");
    group->SetAttribute("id", id);
    group->SetAttribute("edition", "demo");
    AddAdElement(group, "adslots")->SetAttribute("list", SlotList(slots, count).c_str());
}

bool WriteBanners(const Context& context)
{
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement* banners = AddAdElement(&document, "banners");
    for (const DemoBanner& banner : kBanners) {
        TiXmlElement* element = AddAdElement(banners, "banner");
        element->SetAttribute("bannerid", banner.id);
        element->SetAttribute("adslotgroup", banner.group);
        element->SetAttribute("file", banner.file);
        element->SetAttribute("adslots", std::to_string(banner.slot).c_str());
    }
    return SaveDocument(document, context, std::string(kAdFolder) + "banners.xml");
}

// A banner picture: a band of the sponsor's colour with a white frame.
bool WriteBannerPicture(const Context& context, const std::string& file, uint8_t r, uint8_t g, uint8_t b)
{
    constexpr int32_t kBannerWidth = 256;
    constexpr int32_t kBannerHeight = 64;
    const auto pixels = Paint(kBannerWidth, kBannerHeight, 3, [r, g, b](int32_t x, int32_t y, uint8_t* p) {
        const bool frame = x < 4 || y < 4 || x >= kBannerWidth - 4 || y >= kBannerHeight - 4;
        p[0] = frame ? 255 : r;
        p[1] = frame ? 255 : g;
        p[2] = frame ? 255 : b;
    });
    return SavePicture(context, std::string(kAdFolder) + file, kBannerWidth, kBannerHeight, 3, pixels);
}

bool WriteAdFolder(const Context& context)
{
    return WriteBanners(context) && WriteBannerPicture(context, "menu_banner_a.png", 200, 40, 40) &&
           WriteBannerPicture(context, "menu_banner_b.png", 40, 150, 60);
}

[[maybe_unused]] const bool gAdFolder = RegisterPart("omra/DEMO/banners.xml", 12, &WriteAdFolder);

} // namespace

void AddDemoAdDefinitions(TiXmlElement* root)
{
    TiXmlElement* block = AddAdElement(AddAdElement(root, "ads"), "demo");
    TiXmlElement* slots = AddAdElement(block, "adslots");
    for (const DemoSlot& slot : kMenuSlots) {
        TiXmlElement* element = AddAdElement(slots, "slot");
        element->SetAttribute("id", slot.id);
        element->SetAttribute("name", slot.name);
    }
    TiXmlElement* groups = AddAdElement(block, "adslotgroups");
    AddSlotGroup(groups, 1, kMenuSlots, std::size(kMenuSlots));
}

} // namespace ContentGenerator
