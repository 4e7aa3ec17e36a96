// The GUI's scenes that the game's GUI resource loads: "gui/gui" with the
// pictures of the buttons ("simpleButton" in its four states: normal "_n",
// under the mouse "_mo", pressed "_dwn", pressed under the mouse "_dwnmo"; the
// same for slider handles, "sliderHandle", and text fields, "textfield"),
// plain coloured quads one unit wide and a quarter high, so that every button
// has the same shape and its caption the same size, and the weather icons
// "icon_weather_sun", "_snow" and "_ice" and the achievements' medals
// "icon_achievement_<id>", the achievements page's highlight of the chosen
// cell "achievement_cell" and the achievement popup's backing
// "achievement_backing" (textured unit squares from "gui/icons/"); and
// "gui/logos" with the
// pictures of the main menu's ad slots ("menu_banner_a", "menu_banner_b":
// quads textured with the free slot's picture "gui/logos/slot_free.png",
// whose file a served banner's picture replaces). The HUD's map marks the
// followed racer with "radar_player" and the others with "radar_ghost", unit
// squares in the x-y plane that the map lays flat. "gui/loading/loading" is
// the loading screen's turning symbol. Check boxes show
// "icon_check" when ticked: a white tick on the unit square, which the box
// draws as its icon over its square button picture "checkBox" (four states).
// The square buttons whose captions the game clears show marks drawn the
// same way: "icon_add", "icon_remove", "icon_edit", "icon_ghost" and the
// arrows "icon_arrow_left", "_right", "_up" and "_down".
// Boxes drawn over other pages (messages, questions, the credits) lie on
// "dialog_backing", a unit square textured with a dark panel in a light frame
// ("gui/backing.png"), cut three by three so that its frame keeps its width
// on boxes of any shape.
#include "content/generator/ContentMeshes.h"
#include "content/generator/ContentParts.h"

#include "render/states/MaterialState.h"
#include "scene/Node.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace ContentGenerator {

namespace {

using Ro3::ColorRGBA;
using Ro3::Ptr;
using Ro3::Vector3f;

// A flat quad of the given height on the unit width, lit by its colour alone.
void AddColouredQuad(Ro3::Node& scene, const std::string& name, const ColorRGBA& color, float height)
{
    MeshData quad;
    // Wound as the GUI camera (y down) sees a front face.
    quad.AddQuad(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, height, 0.0f), Vector3f(1.0f, height, 0.0f),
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

void AddButtonPicture(Ro3::Node& scene, const std::string& name, const ColorRGBA& color)
{
    AddColouredQuad(scene, name, color, 0.25f);
}

void AddRadarMarker(Ro3::Node& scene, const std::string& name, const ColorRGBA& color)
{
    AddColouredQuad(scene, name, color, 1.0f);
}

// Typed-text fields: a dark well in a pale frame (an orange one with the
// focus), so that an empty field shows where it is on any page, and the
// typed text stands out from it. Textured, on the button pictures' shape.
constexpr const char* kFieldPicture = "gui/textfield.png";
constexpr const char* kFocusedFieldPicture = "gui/textfield_focus.png";

// Check boxes (and the square buttons drawn as them): a dark well in a pale
// frame, so that an empty box shows where it is on any backing; with the
// focus (or the pointer) the frame turns orange and the well lights up; a
// chosen one (the chat's preferences show their state by the choice) fills
// its well with a light blue. The states' pictures, "_n", "_mo", "_dwn",
// "_dwnmo".
constexpr const char* kCheckBoxStates[4] = {"_n", "_mo", "_dwn", "_dwnmo"};
constexpr const char* kCheckBoxPictures[4] = {"gui/checkbox.png", "gui/checkbox_focus.png", "gui/checkbox_chosen.png",
                                              "gui/checkbox_chosen_focus.png"};

void AddFieldPicture(Ro3::Node& scene, const std::string& name, const std::string& file, float height = 0.25f)
{
    MeshData quad;
    quad.AddQuad(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, height, 0.0f), Vector3f(1.0f, height, 0.0f),
                 Vector3f(1.0f, 0.0f, 0.0f));
    Ptr<Ro3::LMesh> mesh = BuildMesh(quad, name + "-mesh", file, name + "-picture");
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(name.c_str());
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

bool WriteFieldPictures(const Context& context)
{
    // The picture lies on the field turned: its columns run down the field
    // and its rows across it, so it is as tall as the field is wide.
    constexpr int32_t kWidth = 64;
    constexpr int32_t kHeight = 256;
    constexpr int32_t kFrame = 4;
    const auto paint = [](const uint8_t (&frame)[3]) {
        return Paint(kWidth, kHeight, 3, [&frame](int32_t x, int32_t y, uint8_t* p) {
            const bool edge = x < kFrame || y < kFrame || x >= kWidth - kFrame || y >= kHeight - kFrame;
            const uint8_t well[3] = {10, 16, 34};
            for (int c = 0; c < 3; ++c)
                p[c] = edge ? frame[c] : well[c];
        });
    };
    const uint8_t pale[3] = {110, 125, 150};
    const uint8_t orange[3] = {255, 175, 50};
    // A box's frame is paler than a field's: a page draws its boxes on the
    // menu's blue-grey as well as on a backing's navy.
    constexpr int32_t kBoxSize = 32;
    const uint8_t boxFrame[3] = {160, 175, 200};
    const auto box = [](const uint8_t (&frame)[3], const uint8_t (&well)[3]) {
        return Paint(kBoxSize, kBoxSize, 3, [&](int32_t x, int32_t y, uint8_t* p) {
            const bool edge = x < kFrame || y < kFrame || x >= kBoxSize - kFrame || y >= kBoxSize - kFrame;
            for (int c = 0; c < 3; ++c)
                p[c] = edge ? frame[c] : well[c];
        });
    };
    const uint8_t dark[3] = {10, 16, 34};
    const uint8_t lit[3] = {50, 100, 200};
    const uint8_t chosen[3] = {90, 150, 235};
    return SavePicture(context, kFieldPicture, kWidth, kHeight, 3, paint(pale)) &&
           SavePicture(context, kFocusedFieldPicture, kWidth, kHeight, 3, paint(orange)) &&
           SavePicture(context, kCheckBoxPictures[0], kBoxSize, kBoxSize, 3, box(boxFrame, dark)) &&
           SavePicture(context, kCheckBoxPictures[1], kBoxSize, kBoxSize, 3, box(orange, lit)) &&
           SavePicture(context, kCheckBoxPictures[2], kBoxSize, kBoxSize, 3, box(boxFrame, chosen)) &&
           SavePicture(context, kCheckBoxPictures[3], kBoxSize, kBoxSize, 3, box(orange, chosen));
}

// The backing of boxes drawn over other pages: a dark blue panel in a light
// frame. A GUI image shows its picture's texture as it stands (its colour
// stays white), so the panel's colour is the texture's.
constexpr const char* kBackingName = "dialog_backing";
constexpr const char* kBackingPicture = "gui/backing.png";

constexpr int32_t kBackingSize = 256;
constexpr int32_t kBackingFrame = 3;

// The square is cut three by three: the boxes lay it with stretch="deform",
// which keeps its outer cuts at a fixed distance from the box's edges (this
// share of the GUI's deform border, 0.1 of the screen's height), so that the
// frame is as thick on a long low box as on a square one. Stretched whole,
// the frame grew to broad bands at the sides of a wide bar and fell below a
// pixel at the top and bottom of a low one, where it no longer showed.
constexpr float kBackingCut = 0.03f;

void AddBacking(Ro3::Node& scene)
{
    MeshData quad;
    const float cuts[4] = {0.0f, kBackingCut, 1.0f - kBackingCut, 1.0f};
    const float frame = static_cast<float>(kBackingFrame) / static_cast<float>(kBackingSize);
    const float texels[4] = {0.0f, frame, 1.0f - frame, 1.0f};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column) {
            const int32_t first = static_cast<int32_t>(quad.positions.size());
            // Corners in the order of MeshData::AddQuad, and its uvs turned
            // the same way (u along y, v against x).
            const int32_t corners[4][2] = {{column, row}, {column, row + 1}, {column + 1, row + 1}, {column + 1, row}};
            for (const auto& corner : corners) {
                quad.positions.emplace_back(cuts[corner[0]], cuts[corner[1]], 0.0f);
                quad.uvs.emplace_back(texels[corner[1]], 1.0f - texels[corner[0]]);
            }
            quad.indices.insert(quad.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    const std::string name = kBackingName;
    Ptr<Ro3::LMesh> mesh = BuildMesh(quad, name + "-mesh", kBackingPicture, name + "-picture");
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(kBackingName);
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

// The frame is drawn thin on a large picture: its cuts map the frame's
// texels alone onto the box's edges.
bool WriteBackingPicture(const Context& context)
{
    constexpr int32_t kSize = kBackingSize;
    constexpr int32_t kFrame = kBackingFrame;
    const auto pixels = Paint(kSize, kSize, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const bool frame = x < kFrame || y < kFrame || x >= kSize - kFrame || y >= kSize - kFrame;
        p[0] = frame ? 150 : 18;
        p[1] = frame ? 180 : 30;
        p[2] = frame ? 230 : 62;
    });
    return SavePicture(context, kBackingPicture, kSize, kSize, 3, pixels);
}

// The check boxes' tick: two strokes, a short one down to the tick's foot and
// a long one up to the right, as quads on the unit square (y down as the GUI
// draws), lit by their colour alone.
constexpr const char* kTickIcon = "icon_check";

void AddStroke(MeshData& mesh, float x0, float y0, float x1, float y1, float halfWidth)
{
    const float length = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    const float nx = -(y1 - y0) / length * halfWidth;
    const float ny = (x1 - x0) / length * halfWidth;
    // The stroke runs on past both ends by half its width, so that the two
    // strokes meet without a notch at the foot.
    const float ex = (x1 - x0) / length * halfWidth;
    const float ey = (y1 - y0) / length * halfWidth;
    Vector3f corners[4] = {Vector3f(x0 - ex + nx, y0 - ey + ny, 0.0f), Vector3f(x0 - ex - nx, y0 - ey - ny, 0.0f),
                           Vector3f(x1 + ex - nx, y1 + ey - ny, 0.0f), Vector3f(x1 + ex + nx, y1 + ey + ny, 0.0f)};
    // Wound as the button quads are (their corners' signed area is negative),
    // so that the GUI camera sees the front face.
    float area = 0.0f;
    for (int i = 0; i < 4; ++i)
        area += corners[i].x * corners[(i + 1) % 4].y - corners[(i + 1) % 4].x * corners[i].y;
    if (area > 0.0f)
        std::swap(corners[1], corners[3]);
    mesh.AddQuad(corners[0], corners[1], corners[2], corners[3]);
}

void AddTickIcon(Ro3::Node& scene)
{
    MeshData tick;
    AddStroke(tick, 0.18f, 0.52f, 0.40f, 0.78f, 0.08f);
    AddStroke(tick, 0.40f, 0.78f, 0.84f, 0.18f, 0.08f);
    const std::string name = kTickIcon;
    Ptr<Ro3::LMesh> mesh = BuildMesh(tick, name + "-mesh");
    Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    material->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    mesh->SetGlobalState(material.Get());
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(kTickIcon);
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

// The marks of the buttons whose captions the game clears (the profile's
// add, edit and remove, the model's turns, the friends page's paging, ghost
// and remove): white strokes on the unit square, as the tick is drawn, so
// that a button without a caption still says what it does.
struct StrokeIcon {
    const char* name;
    float halfWidth;
    // Polylines: points (x, y); a pair with x negative breaks the line, and
    // when its y is positive the strokes after it take that half width.
    std::vector<float> points;
};

const StrokeIcon kStrokeIcons[] = {
    {"icon_add", 0.08f, {0.5f, 0.18f, 0.5f, 0.82f, -1.0f, -1.0f, 0.18f, 0.5f, 0.82f, 0.5f}},
    {"icon_remove", 0.08f, {0.22f, 0.22f, 0.78f, 0.78f, -1.0f, -1.0f, 0.22f, 0.78f, 0.78f, 0.22f}},
    // A pencil: its thick shaft, then (narrower) its point.
    {"icon_edit", 0.1f, {0.40f, 0.60f, 0.80f, 0.20f, -1.0f, 0.04f, 0.36f, 0.64f, 0.20f, 0.80f}},
    {"icon_arrow_left", 0.08f, {0.64f, 0.18f, 0.32f, 0.5f, 0.64f, 0.82f}},
    {"icon_arrow_right", 0.08f, {0.36f, 0.18f, 0.68f, 0.5f, 0.36f, 0.82f}},
    {"icon_arrow_up", 0.08f, {0.18f, 0.66f, 0.5f, 0.34f, 0.82f, 0.66f}},
    {"icon_arrow_down", 0.08f, {0.18f, 0.34f, 0.5f, 0.66f, 0.82f, 0.34f}},
    // A ghost: a round head over a ragged hem, and its eyes.
    {"icon_ghost", 0.05f,
     {0.26f, 0.86f, 0.26f, 0.42f, 0.34f, 0.24f, 0.5f, 0.16f, 0.66f, 0.24f, 0.74f, 0.42f, 0.74f, 0.86f, 0.62f, 0.74f,
      0.5f, 0.86f, 0.38f, 0.74f, 0.26f, 0.86f, -1.0f, -1.0f, 0.42f, 0.40f, 0.42f, 0.50f, -1.0f, -1.0f, 0.58f, 0.40f,
      0.58f, 0.50f}},
};

void AddStrokeIcon(Ro3::Node& scene, const StrokeIcon& icon)
{
    MeshData strokes;
    float halfWidth = icon.halfWidth;
    for (size_t i = 0; i + 3 < icon.points.size(); i += 2) {
        if (icon.points[i] < 0.0f && icon.points[i + 1] > 0.0f)
            halfWidth = icon.points[i + 1];
        if (icon.points[i] < 0.0f || icon.points[i + 2] < 0.0f)
            continue;
        AddStroke(strokes, icon.points[i], icon.points[i + 1], icon.points[i + 2], icon.points[i + 3], halfWidth);
    }
    const std::string name = icon.name;
    Ptr<Ro3::LMesh> mesh = BuildMesh(strokes, name + "-mesh");
    Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    material->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    mesh->SetGlobalState(material.Get());
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(icon.name);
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

// A slot no banner fills shows nothing: its picture is clear.
bool WriteFreeSlotPicture(const Context& context)
{
    constexpr int32_t kWidth = 128;
    constexpr int32_t kHeight = 32;
    const auto pixels = Paint(kWidth, kHeight, 4, [](int32_t, int32_t, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 0; });
    return SavePicture(context, kFreeSlotPicture, kWidth, kHeight, 4, pixels);
}

// The weather icons the private tournaments' rows show ("icon_weather_sun",
// "_snow", "_ice"): unit squares textured with small pictures.
struct WeatherIcon {
    const char* name;
    const char* file;
};
const WeatherIcon kWeatherIcons[] = {{"icon_weather_sun", "gui/icons/weather_sun.png"},
                                     {"icon_weather_snow", "gui/icons/weather_snow.png"},
                                     {"icon_weather_ice", "gui/icons/weather_ice.png"}};

void AddWeatherIcon(Ro3::Node& scene, const WeatherIcon& icon)
{
    MeshData quad;
    quad.AddQuad(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f),
                 Vector3f(1.0f, 0.0f, 0.0f));
    const std::string name = icon.name;
    Ptr<Ro3::LMesh> mesh = BuildMesh(quad, name + "-mesh", icon.file, name + "-picture");
    Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(icon.name);
    node->AttachChild(mesh.Get());
    scene.AttachChild(node.Get());
}

// Sun: a yellow disc on sky blue; snow: white flakes on grey blue; ice: pale
// cyan with white streaks.
bool WriteWeatherIcons(const Context& context)
{
    constexpr int32_t kSize = 32;
    const auto sun = Paint(kSize, kSize, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const int32_t dx = x - kSize / 2;
        const int32_t dy = y - kSize / 2;
        const bool disc = dx * dx + dy * dy < 100;
        p[0] = disc ? 250 : 90;
        p[1] = disc ? 210 : 150;
        p[2] = disc ? 40 : 220;
    });
    const auto snow = Paint(kSize, kSize, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const bool flake = (x % 8 == 3 && y % 8 >= 2 && y % 8 <= 4) || (y % 8 == 3 && x % 8 >= 2 && x % 8 <= 4);
        p[0] = flake ? 255 : 120;
        p[1] = flake ? 255 : 135;
        p[2] = flake ? 255 : 160;
    });
    const auto ice = Paint(kSize, kSize, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const bool streak = (x + y) % 11 == 0;
        p[0] = streak ? 255 : 170;
        p[1] = streak ? 255 : 230;
        p[2] = streak ? 255 : 240;
    });
    return SavePicture(context, kWeatherIcons[0].file, kSize, kSize, 3, sun) &&
           SavePicture(context, kWeatherIcons[1].file, kSize, kSize, 3, snow) &&
           SavePicture(context, kWeatherIcons[2].file, kSize, kSize, 3, ice);
}

// The loading screen's turning symbol, "gui/loading/loading": one root whose
// six children "loading0_shape" .. "loading5_shape" are its frames, each a
// ring of six dots on the unit square with the k-th dot lit, so that showing
// the frames in turn sends the light round the ring.
constexpr int32_t kLoadingFrames = 6;

MeshData LoadingDot(int32_t index)
{
    const float angle = 2.0f * 3.14159265f * static_cast<float>(index) / static_cast<float>(kLoadingFrames);
    const float cx = 0.5f + 0.34f * std::sin(angle);
    const float cy = 0.5f - 0.34f * std::cos(angle);
    constexpr float kHalf = 0.11f;
    MeshData dot;
    dot.AddQuad(Vector3f(cx - kHalf, cy - kHalf, 0.0f), Vector3f(cx - kHalf, cy + kHalf, 0.0f),
                Vector3f(cx + kHalf, cy + kHalf, 0.0f), Vector3f(cx + kHalf, cy - kHalf, 0.0f));
    return dot;
}

Ptr<Ro3::LMesh> ColouredMesh(const MeshData& data, const std::string& name, const ColorRGBA& color)
{
    Ptr<Ro3::LMesh> mesh = BuildMesh(data, name);
    Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = color;
    material->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, color.a);
    mesh->SetGlobalState(material.Get());
    return mesh;
}

bool WriteLoadingSymbol(const Context& context)
{
    Ptr<Ro3::Node> root(new Ro3::Node());
    root->SetName("loading");
    for (int32_t frame = 0; frame < kLoadingFrames; ++frame) {
        const std::string name = "loading" + std::to_string(frame) + "_shape";
        MeshData dim;
        for (int32_t dot = 0; dot < kLoadingFrames; ++dot) {
            if (dot == frame)
                continue;
            const MeshData one = LoadingDot(dot);
            const int32_t base = static_cast<int32_t>(dim.positions.size());
            dim.positions.insert(dim.positions.end(), one.positions.begin(), one.positions.end());
            dim.uvs.insert(dim.uvs.end(), one.uvs.begin(), one.uvs.end());
            for (int32_t index : one.indices)
                dim.indices.push_back(base + index);
        }
        Ptr<Ro3::Node> shape(new Ro3::Node());
        shape->SetName(name.c_str());
        shape->AttachChild(ColouredMesh(dim, name + "-dim", ColorRGBA(0.15f, 0.25f, 0.50f, 0.8f)).Get());
        shape->AttachChild(ColouredMesh(LoadingDot(frame), name + "-lit", ColorRGBA(1.0f, 0.55f, 0.0f, 1.0f)).Get());
        root->AttachChild(shape.Get());
    }
    return SaveObjects(context, "gui/loading/loading.wmof", {root.Get()});
}

constexpr const char* kAchievementCellPicture = "gui/icons/achievement_cell.png";
constexpr const char* kAchievementBackingPicture = "gui/icons/achievement_backing.png";

// The page's highlight of the chosen cell, gold; the popup's backing, the
// night blue of the medals' ground.
bool WriteAchievementPlates(const Context& context)
{
    constexpr int32_t kSize = 16;
    const auto gold = Paint(kSize, kSize, 3, [](int32_t, int32_t, uint8_t* p) {
        p[0] = 235, p[1] = 190, p[2] = 60;
    });
    const auto night = Paint(kSize, kSize, 3, [](int32_t, int32_t, uint8_t* p) {
        p[0] = 20, p[1] = 30, p[2] = 60;
    });
    return SavePicture(context, kAchievementCellPicture, kSize, kSize, 3, gold) &&
           SavePicture(context, kAchievementBackingPicture, kSize, kSize, 3, night);
}

// A medal per achievement: a gold rim around a disc of its own colour with a
// white star-like cross, on a dark blue ground, so that the icons tell apart
// at a glance and read when the page greys the ones not earned.
bool WriteAchievementIcons(const Context& context)
{
    constexpr int32_t kSize = 64;
    const uint8_t discs[][3] = {{200, 60, 60}, {60, 160, 70}, {60, 110, 210}, {180, 120, 40},
                                {150, 70, 170}, {40, 160, 170}, {210, 90, 150}, {110, 110, 120}};
    int32_t index = 0;
    for (const DemoAchievement& achievement : DemoAchievements()) {
        const uint8_t* disc = discs[index++ % 8];
        const auto pixels = Paint(kSize, kSize, 3, [disc](int32_t x, int32_t y, uint8_t* p) {
            const int32_t dx = 2 * x + 1 - kSize;
            const int32_t dy = 2 * y + 1 - kSize;
            const int32_t r2 = dx * dx + dy * dy;
            const int32_t ax = dx < 0 ? -dx : dx;
            const int32_t ay = dy < 0 ? -dy : dy;
            if (r2 > 58 * 58) {
                p[0] = 20, p[1] = 30, p[2] = 60;
            } else if (r2 > 48 * 48) {
                p[0] = 235, p[1] = 190, p[2] = 60;
            } else if ((ax < 6 && ay < 34) || (ay < 6 && ax < 34) || (ax + ay < 24)) {
                p[0] = p[1] = p[2] = 250;
            } else {
                p[0] = disc[0], p[1] = disc[1], p[2] = disc[2];
            }
        });
        if (!SavePicture(context, achievement.file, kSize, kSize, 3, pixels))
            return false;
    }
    return true;
}

bool WriteGuiScenes(const Context& context)
{
    Ptr<Ro3::Node> gui(new Ro3::Node());
    gui->SetName("gui");
    AddButtonPicture(*gui, "simpleButton_n", ColorRGBA(0.10f, 0.20f, 0.45f, 0.75f));
    AddButtonPicture(*gui, "simpleButton_mo", ColorRGBA(0.20f, 0.40f, 0.80f, 0.85f));
    AddButtonPicture(*gui, "simpleButton_dwn", ColorRGBA(0.05f, 0.10f, 0.30f, 0.90f));
    // A chosen button that has the focus (the skier page's chosen gender)
    // lights up as a focused one does, so the focus shows on it too.
    AddButtonPicture(*gui, "simpleButton_dwnmo", ColorRGBA(0.25f, 0.48f, 0.90f, 0.95f));
    for (const WeatherIcon& icon : kWeatherIcons)
        AddWeatherIcon(*gui, icon);
    AddTickIcon(*gui);
    for (const StrokeIcon& icon : kStrokeIcons)
        AddStrokeIcon(*gui, icon);
    AddBacking(*gui);
    for (const DemoAchievement& achievement : DemoAchievements())
        AddTexturedSquare(*gui, achievement.icon, achievement.file);
    AddTexturedSquare(*gui, "achievement_cell", kAchievementCellPicture);
    AddTexturedSquare(*gui, "achievement_backing", kAchievementBackingPicture);
    AddRadarMarker(*gui, "radar_player", ColorRGBA(1.0f, 0.55f, 0.0f, 1.0f));
    AddRadarMarker(*gui, "radar_ghost", ColorRGBA(0.20f, 0.40f, 0.90f, 1.0f));
    // Sliders' handles and typed-text fields are buttons too; check boxes
    // are square buttons, so that their tick, a unit square icon, fills them
    // (a button scales its icon by its picture's shape).
    for (int state = 0; state < 4; ++state)
        AddFieldPicture(*gui, std::string("checkBox") + kCheckBoxStates[state], kCheckBoxPictures[state], 1.0f);
    // The groove a slider's handle runs along, darker than the buttons.
    AddButtonPicture(*gui, "sliderTrack", ColorRGBA(0.05f, 0.08f, 0.18f, 0.75f));
    // A slider shows the focus (and the pointer over it) as a handle of the
    // orange of the HUD instead of the plain pale one.
    for (const char* state : {"_n", "_mo", "_dwn", "_dwnmo"}) {
        const bool focused = std::string(state) == "_mo" || std::string(state) == "_dwnmo";
        AddButtonPicture(*gui, std::string("sliderHandle") + state,
                         focused ? ColorRGBA(1.0f, 0.55f, 0.0f, 1.0f) : ColorRGBA(0.85f, 0.85f, 0.90f, 0.95f));
        AddFieldPicture(*gui, std::string("textfield") + state, focused ? kFocusedFieldPicture : kFieldPicture);
    }
    Ptr<Ro3::Node> logos(new Ro3::Node());
    logos->SetName("logos");
    // The pictures of the main menu's two ad slots (named as the slots are):
    // the ad manager counts them where the menu shows them, and a slot that
    // serves a banner shows the banner's picture in place of the free one.
    AddSlotPicture(*logos, "menu_banner_a");
    AddSlotPicture(*logos, "menu_banner_b");
    // The sponsor bands under the player's model, on the loading screen and
    // over the finish line.
    AddSlotPicture(*logos, "playermodel_banner");
    AddSlotPicture(*logos, "loading_banner_top");
    AddSlotPicture(*logos, "loading_banner_bottom");
    // The band over the finish line that a new best shows.
    AddSlotPicture(*logos, "finishline_banner");
    return SaveObjects(context, "gui/gui.wmof", {gui.Get()}) && SaveObjects(context, "gui/logos.wmof", {logos.Get()}) &&
           WriteFreeSlotPicture(context) && WriteWeatherIcons(context) && WriteLoadingSymbol(context) &&
           WriteBackingPicture(context) && WriteFieldPictures(context) && WriteAchievementIcons(context) && WriteAchievementPlates(context);
}

[[maybe_unused]] const bool gGuiScenes = RegisterPart("gui/gui.wmof", 34, &WriteGuiScenes);

} // namespace

} // namespace ContentGenerator
