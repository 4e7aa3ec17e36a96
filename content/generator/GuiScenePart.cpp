// The GUI's scenes that the game's GUI resource loads: "gui/gui" with the
// pictures of the buttons ("simpleButton" in its four states: normal "_n",
// under the mouse "_mo", pressed "_dwn", pressed under the mouse "_dwnmo"),
// plain coloured quads one unit wide and a quarter high, so that every button
// has the same shape and its caption the same size; and "gui/logos" with the
// pictures of the main menu's ad slots ("menu_banner_a", "menu_banner_b":
// quads textured with the free slot's picture "gui/logos/slot_free.png",
// whose file a served banner's picture replaces).
#include "content/generator/ContentMeshes.h"
#include "content/generator/ContentParts.h"

#include "render/states/MaterialState.h"
#include "scene/Node.h"

namespace ContentGenerator {

namespace {

using Ro3::ColorRGBA;
using Ro3::Ptr;
using Ro3::Vector3f;

void AddButtonPicture(Ro3::Node& scene, const std::string& name, const ColorRGBA& color)
{
    MeshData quad;
    // Wound as the GUI camera (y down) sees a front face.
    quad.AddQuad(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.25f, 0.0f), Vector3f(1.0f, 0.25f, 0.0f),
                 Vector3f(1.0f, 0.0f, 0.0f));
    Ptr<Ro3::LMesh> mesh = BuildMesh(quad, name + "-mesh");
    Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = color;
    material->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, color.a);
    mesh->SetGlobalState(material.Get());
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(name.c_str());
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

// A free ad slot: a grey band with a darker frame, four times as wide as high.
constexpr const char* kFreeSlotPicture = "gui/logos/slot_free.png";

// An ad slot's picture: a quad of the buttons' shape textured with the free
// slot's picture (the texture whose file a served banner replaces).
void AddSlotPicture(Ro3::Node& scene, const std::string& name)
{
    MeshData quad;
    quad.AddQuad(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.25f, 0.0f), Vector3f(1.0f, 0.25f, 0.0f),
                 Vector3f(1.0f, 0.0f, 0.0f));
    Ptr<Ro3::LMesh> mesh = BuildMesh(quad, name + "-mesh", kFreeSlotPicture, name + "-picture");
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(name.c_str());
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

bool WriteFreeSlotPicture(const Context& context)
{
    constexpr int32_t kWidth = 128;
    constexpr int32_t kHeight = 32;
    const auto pixels = Paint(kWidth, kHeight, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const bool frame = x < 2 || y < 2 || x >= kWidth - 2 || y >= kHeight - 2;
        p[0] = p[1] = p[2] = frame ? 96 : 160;
    });
    return SavePicture(context, kFreeSlotPicture, kWidth, kHeight, 3, pixels);
}

bool WriteGuiScenes(const Context& context)
{
    Ptr<Ro3::Node> gui(new Ro3::Node());
    gui->SetName("gui");
    AddButtonPicture(*gui, "simpleButton_n", ColorRGBA(0.10f, 0.20f, 0.45f, 0.75f));
    AddButtonPicture(*gui, "simpleButton_mo", ColorRGBA(0.20f, 0.40f, 0.80f, 0.85f));
    AddButtonPicture(*gui, "simpleButton_dwn", ColorRGBA(0.05f, 0.10f, 0.30f, 0.90f));
    AddButtonPicture(*gui, "simpleButton_dwnmo", ColorRGBA(0.10f, 0.25f, 0.55f, 0.90f));
    Ptr<Ro3::Node> logos(new Ro3::Node());
    logos->SetName("logos");
    // The pictures of the main menu's two ad slots (named as the slots are):
    // the ad manager counts them where the menu shows them, and a slot that
    // serves a banner shows the banner's picture in place of the free one.
    AddSlotPicture(*logos, "menu_banner_a");
    AddSlotPicture(*logos, "menu_banner_b");
    return SaveObjects(context, "gui/gui.wmof", {gui.Get()}) && SaveObjects(context, "gui/logos.wmof", {logos.Get()}) &&
           WriteFreeSlotPicture(context);
}

[[maybe_unused]] const bool gGuiScenes = RegisterPart("gui/gui.wmof", 34, &WriteGuiScenes);

} // namespace

} // namespace ContentGenerator
