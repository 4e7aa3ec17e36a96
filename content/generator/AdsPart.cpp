// The demo edition's advertising: the ad definitions of the application
// configuration (AddDemoAdDefinitions) and the ad folder the game is started
// with ("-omrapath omra": the edition's folder "omra/DEMO/"):
//   omra/DEMO/banners.xml            two banners on the main menu's two named
//                                    slots
//   omra/DEMO/menu_banner_a.png, _b  the menu banners' pictures
//   omra/DEMO/track_banner_a.png, _b  the track boards' banners
//   omra/DEMO/sponsor_suit.png      the banner of the sponsor suit slot
// No splash slots: a splash that the edition configures shows the content's
// own pictures (gui/splash/).
// The suit a new demo skier wears (dress style 0) is a sponsor's: its slot
// "skier_ads_demo_0" shows in no dialog; each start of an online run counts
// one sighting of it.
// The demo track carries two ad boards (AddDemoTrackAdBoards): "adArchShape"
// spans the course 50 m below the start, "adBoardShape" stands beside it at
// 250 m. Each replaces the texture of its coordinate layer "adUV" (the
// placeholder "textures/demo/adboard.png") with its banner when the track
// loads, and the ad manager counts how long and how large they are seen.
// The GUI shows a named slot where an element's picture carries the slot's
// name: "menu_banner_a" and "menu_banner_b" are quads of the "gui/logos"
// scene (GuiScenePart) that the main menu shows; the ad manager counts how
// long and how large they are seen.
#include "content/generator/ContentMeshes.h"
#include "content/generator/ContentParts.h"

#include "render/LockableEffect.h"
#include "scene/Node.h"
#include "scene/geometry/VertexDeclaration.h"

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
const DemoSlot kSuitSlot = {3, "skier_ads_demo_0"};
constexpr int kSuitGroup = 4;

// The track's boards: one slot (the whole picture) and one group each, so
// that each board shows its own banner.
struct DemoBoard {
    int meshId;
    const char* mesh;
    int slot;
    int group;
};
const DemoBoard kTrackBoards[] = {{200, "adArchShape", 10, 2}, {201, "adBoardShape", 11, 3}};
constexpr const char* kBoardLayer = "adUV";
constexpr const char* kBoardPlaceholder = "textures/demo/adboard.png";

struct DemoBanner {
    int id;
    int group;
    const char* file;
    int slot;
};
const DemoBanner kBanners[] = {
    {101, 1, "menu_banner_a.png", 1},
    {102, 1, "menu_banner_b.png", 2},
    {103, kSuitGroup, "sponsor_suit.png", 3},
    {201, 2, "track_banner_a.png", 10},
    {202, 3, "track_banner_b.png", 11},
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

TiXmlElement* AddSlotGroup(TiXmlElement* groups, int id, const DemoSlot* slots, size_t count)
{
    TiXmlElement* group = AddAdElement(groups, "adslotgroup");
    group->SetAttribute("id", id);
    group->SetAttribute("edition", "demo");
    AddAdElement(group, "adslots")->SetAttribute("list", SlotList(slots, count).c_str());
    return group;
}

// A board: a quad whose coordinates span the picture once (v down), in the
// coordinate element the ad definitions name, with the placeholder picture.
Ro3::Ptr<Ro3::LMesh> AdBoard(const char* name, const ContentGenerator::AdBoardPlace& place)
{
    using Ro3::Vector3f;
    using VD = Ro3::VertexDeclaration;
    MeshData data;
    const Vector3f bottomLeft(place.leftX, place.leftGround + place.lift, place.z);
    const Vector3f bottomRight(place.rightX, place.rightGround + place.lift, place.z);
    const Vector3f up(0.0f, place.height, 0.0f);
    data.AddQuad(bottomLeft, bottomRight, bottomRight + up, bottomLeft + up);
    Ro3::Ptr<Ro3::LMesh> mesh = BuildMesh(data, name, kBoardPlaceholder);
    Ro3::VertexInterface* coordinates = mesh->GetEffect(0)->GetVertexData();
    Ro3::Ptr<VD> named(new VD());
    named->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC, Ro3::String(kBoardLayer));
    coordinates->ChangeDeclaration(named.Get());
    return mesh;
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

// A banner picture: a band of the sponsor's colour with a white frame and,
// when it has a title, the title in white block letters with a dark shadow.
// The picture is stretched to its board: a board widthScale times as wide
// (against its height) as the picture, so the letters are drawn that much
// narrower to stand upright on it. A board that shows its picture's first
// row at the bottom gets the title drawn upside down, so that it stands.
bool WriteBannerPicture(const Context& context, const std::string& file, uint8_t r, uint8_t g, uint8_t b,
                        const char* title = "", float widthScale = 1.0f, bool upsideDown = false)
{
    constexpr int32_t kBannerWidth = 256;
    constexpr int32_t kBannerHeight = 64;
    constexpr int32_t kCell = 5;
    constexpr int32_t kShadow = 2;
    // The letters are laid out on the board's own proportions.
    const int32_t boardWidth = static_cast<int32_t>(kBannerWidth * widthScale);
    const int32_t left = (boardWidth - BlockTextWidth(title, kCell)) / 2;
    const int32_t top = (kBannerHeight - 7 * kCell) / 2;
    const auto pixels = Paint(kBannerWidth, kBannerHeight, 3, [=](int32_t x, int32_t y, uint8_t* p) {
        const bool frame = x < 4 || y < 4 || x >= kBannerWidth - 4 || y >= kBannerHeight - 4;
        const int32_t boardX = static_cast<int32_t>(static_cast<float>(x) * widthScale);
        const int32_t boardY = upsideDown ? kBannerHeight - 1 - y : y;
        if (frame || OnBlockText(title, boardX, boardY, left, top, kCell)) {
            p[0] = p[1] = p[2] = 255;
        } else if (OnBlockText(title, boardX - kShadow, boardY - kShadow, left, top, kCell)) {
            p[0] = p[1] = p[2] = 40;
        } else {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    });
    return SavePicture(context, std::string(kAdFolder) + file, kBannerWidth, kBannerHeight, 3, pixels);
}

bool WriteAdFolder(const Context& context)
{
    const auto placeholder = Paint(64, 16, 3, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = 128; });
    return WriteBanners(context) && WriteBannerPicture(context, "menu_banner_a.png", 200, 40, 40) &&
           WriteBannerPicture(context, "menu_banner_b.png", 40, 150, 60) &&
           // The banner across the course: 36 m long, 3 m high; its board
           // shows the picture's first row at the bottom.
           WriteBannerPicture(context, "track_banner_a.png", 230, 30, 160, "RO3 SKI CUP", 3.0f, true) &&
           WriteBannerPicture(context, "track_banner_b.png", 250, 170, 20) &&
           WriteBannerPicture(context, "sponsor_suit.png", 30, 60, 200) &&
           SavePicture(context, kBoardPlaceholder, 64, 16, 3, placeholder);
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
    TiXmlElement* suit = AddAdElement(slots, "slot");
    suit->SetAttribute("id", kSuitSlot.id);
    suit->SetAttribute("name", kSuitSlot.name);
    for (const DemoBoard& board : kTrackBoards) {
        TiXmlElement* element = AddAdElement(slots, "slot");
        element->SetAttribute("id", board.slot);
    }
    TiXmlElement* meshes = AddAdElement(block, "meshes");
    for (const DemoBoard& board : kTrackBoards) {
        TiXmlElement* element = AddAdElement(meshes, "mesh");
        element->SetAttribute("id", board.meshId);
        element->SetAttribute("name", board.mesh);
        element->SetAttribute("uvs", kBoardLayer);
    }
    TiXmlElement* groups = AddAdElement(block, "adslotgroups");
    AddSlotGroup(groups, 1, kMenuSlots, std::size(kMenuSlots));
    AddSlotGroup(groups, kSuitGroup, &kSuitSlot, 1);
    for (const DemoBoard& board : kTrackBoards) {
        const DemoSlot slot{board.slot, ""};
        TiXmlElement* group = AddSlotGroup(groups, board.group, &slot, 1);
        AddAdElement(group, "meshes")->SetAttribute("list", std::to_string(board.meshId).c_str());
    }
}

void AddDemoTrackAdBoards(Ro3::Node* root, const AdBoardPlace& arch, const AdBoardPlace& side)
{
    root->AttachChild(AdBoard(kTrackBoards[0].mesh, arch).Get());
    root->AttachChild(AdBoard(kTrackBoards[1].mesh, side).Get());
}

} // namespace ContentGenerator
