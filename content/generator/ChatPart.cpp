// The chat overlay's files, in xmpp/ where the game loads them: its dialogs
// (xmppgui.xml, from content/game/xmpp/xmppgui.xml), its texts
// (xmppstrings.xml, from the "key = text" lines of content/game/xmpp/*.txt, a
// group per language), its configuration (xmppconfig.xml, merged into the
// application's; the demo needs nothing in it) and its GUI scene (_skin.wmof,
// the square its pictures go on and the marks of the roster's rows, with
// their pictures: avatar.png, icon_*.png). The game makes the chat overlay only when
// all three load, so every run of the demo has it: its collapsed dialogs
// allow no key focus, and the pointer over its button leaves the keys with
// the screen below.
#include "content/generator/ContentMeshes.h"
#include "content/generator/ContentParts.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <tinyxml.h>

namespace ContentGenerator {

namespace {

std::string TrimChatText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool WriteChatGui(const Context& context)
{
    const std::string file = context.sourceFolder + "game/xmpp/xmppgui.xml";
    std::string bytes;
    if (!ReadFile(file, bytes)) {
        std::fprintf(stderr, "content_generator: could not read %s\n", file.c_str());
        return false;
    }
    TiXmlDocument document;
    document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error() || document.RootElement() == nullptr) {
        std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), document.ErrorRow(), document.ErrorDesc());
        return false;
    }
    return SaveDocument(document, context, "xmpp/xmppgui.xml");
}

bool WriteChatStrings(const Context& context)
{
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement* root = document.InsertEndChild(TiXmlElement("strings"))->ToElement();
    bool clean = true;
    for (const std::string& file : ListFiles(context.sourceFolder + "game/xmpp", ".txt")) {
        std::string bytes;
        if (!ReadFile(file, bytes)) {
            std::fprintf(stderr, "content_generator: could not read %s\n", file.c_str());
            return false;
        }
        TiXmlElement* group = root->InsertEndChild(TiXmlElement("group"))->ToElement();
        group->SetAttribute("language", std::filesystem::path(file).stem().string());
        std::set<std::string> keys;
        std::istringstream lines(bytes);
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            const std::string trimmed = TrimChatText(line);
            if (trimmed.empty() || trimmed[0] == '#')
                continue;
            const size_t equals = trimmed.find('=');
            const std::string key =
                equals == std::string::npos ? std::string() : TrimChatText(trimmed.substr(0, equals));
            if (key.empty() || !keys.insert(key).second) {
                std::fprintf(stderr, "%s:%d: a line needs a new key before '='\n", file.c_str(), number);
                clean = false;
                continue;
            }
            TiXmlElement* entry = group->InsertEndChild(TiXmlElement("string"))->ToElement();
            entry->SetAttribute("id", key);
            const std::string text = TrimChatText(trimmed.substr(equals + 1));
            if (!text.empty())
                entry->InsertEndChild(TiXmlText(text));
        }
    }
    return SaveDocument(document, context, "xmpp/xmppstrings.xml") && clean;
}

bool WriteChatConfig(const Context& context)
{
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    document.InsertEndChild(TiXmlElement("appconfig"));
    return SaveDocument(document, context, "xmpp/xmppconfig.xml");
}

// The pictures of the chat's scene: the stand-in of a contact's picture and
// the rows' three marks (a new message, a friendship asked for and waiting,
// a friendship to answer or ended), each a sign in white or dark on a
// coloured square. A square's picture lies on it turned: its columns run
// down the square and its rows across, so each sign is painted with x and y
// swapped.
constexpr const char* kAvatarPicture = "xmpp/avatar.png";
constexpr int32_t kAvatarSide = 64;
constexpr int32_t kMarkSide = 32;

struct ChatMark {
    const char* name;
    const char* file;
};
constexpr ChatMark kNewMessageMark = {"xmpp_icon_newmsg", "xmpp/icon_newmsg.png"};
constexpr ChatMark kAskedMark = {"xmpp_icon_asked", "xmpp/icon_asked.png"};
constexpr ChatMark kAnswerMark = {"xmpp_icon_state", "xmpp/icon_state.png"};

// The distance of the point from the segment a-b.
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax;
    const float dy = by - ay;
    const float along = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - ax - along * dx, y - ay - along * dy);
}

void SetColour(uint8_t* pixel, uint8_t red, uint8_t green, uint8_t blue)
{
    pixel[0] = red;
    pixel[1] = green;
    pixel[2] = blue;
}

// A head and shoulders in pale grey on slate: a contact who sent no picture.
bool WriteAvatarPicture(const Context& context)
{
    const auto pixels = Paint(kAvatarSide, kAvatarSide, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const float cx = static_cast<float>(y) + 0.5f;
        const float cy = static_cast<float>(x) + 0.5f;
        const bool head = std::hypot(cx - 32.0f, cy - 24.0f) < 12.0f;
        const float sx = (cx - 32.0f) / 24.0f;
        const float sy = (cy - 64.0f) / 22.0f;
        const bool shoulders = sx * sx + sy * sy < 1.0f;
        if (head || shoulders)
            SetColour(p, 205, 214, 228);
        else
            SetColour(p, 64, 84, 116);
    });
    return SavePicture(context, kAvatarPicture, kAvatarSide, kAvatarSide, 3, pixels);
}

bool WriteMarkPictures(const Context& context)
{
    // An envelope on orange.
    const auto letter = Paint(kMarkSide, kMarkSide, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const float cx = static_cast<float>(y) + 0.5f;
        const float cy = static_cast<float>(x) + 0.5f;
        const bool envelope = cx > 5.0f && cx < 27.0f && cy > 9.0f && cy < 24.0f;
        const bool flap = SegmentDistance(cx, cy, 6.0f, 10.0f, 16.0f, 18.0f) < 1.2f ||
                          SegmentDistance(cx, cy, 16.0f, 18.0f, 26.0f, 10.0f) < 1.2f;
        if (envelope && !flap)
            SetColour(p, 255, 255, 255);
        else
            SetColour(p, 235, 130, 20);
    });
    // A clock on blue: asked, and waiting for the answer.
    const auto clock = Paint(kMarkSide, kMarkSide, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const float cx = static_cast<float>(y) + 0.5f;
        const float cy = static_cast<float>(x) + 0.5f;
        const bool ring = std::fabs(std::hypot(cx - 16.0f, cy - 16.0f) - 11.0f) < 1.6f;
        const bool hands = SegmentDistance(cx, cy, 16.0f, 16.0f, 16.0f, 8.0f) < 1.3f ||
                           SegmentDistance(cx, cy, 16.0f, 16.0f, 22.0f, 16.0f) < 1.3f;
        if (ring || hands)
            SetColour(p, 255, 255, 255);
        else
            SetColour(p, 40, 90, 200);
    });
    // A dark exclamation mark on yellow: something for the player to answer.
    const auto attention = Paint(kMarkSide, kMarkSide, 3, [](int32_t x, int32_t y, uint8_t* p) {
        const float cx = static_cast<float>(y) + 0.5f;
        const float cy = static_cast<float>(x) + 0.5f;
        const bool bar = SegmentDistance(cx, cy, 16.0f, 7.0f, 16.0f, 19.0f) < 2.2f;
        const bool dot = std::hypot(cx - 16.0f, cy - 25.0f) < 2.4f;
        if (bar || dot)
            SetColour(p, 30, 30, 40);
        else
            SetColour(p, 240, 195, 30);
    });
    return SavePicture(context, kNewMessageMark.file, kMarkSide, kMarkSide, 3, letter) &&
           SavePicture(context, kAskedMark.file, kMarkSide, kMarkSide, 3, clock) &&
           SavePicture(context, kAnswerMark.file, kMarkSide, kMarkSide, 3, attention);
}

// The GUI resource loads the chat's own GUI scene, "xmpp/_skin". The demo's
// chat dialogs draw with the game's button pictures; the scene holds the
// square that contact pictures and game icons are put on ("xmppQuad"),
// white, so that the shared picture shows in its own colours: until a cell
// is put on it, it shows the stand-in picture of a contact without one. The
// rows' marks are squares of their own pictures.
bool WriteChatSkin(const Context& context)
{
    Ro3::Ptr<Ro3::Node> skin(new Ro3::Node());
    skin->SetName("_skin");
    MeshData quad;
    quad.AddQuad(Ro3::Vector3f(0.0f, 0.0f, 0.0f), Ro3::Vector3f(0.0f, 1.0f, 0.0f), Ro3::Vector3f(1.0f, 1.0f, 0.0f),
                 Ro3::Vector3f(1.0f, 0.0f, 0.0f));
    Ro3::Ptr<Ro3::LMesh> mesh = BuildMesh(quad, "xmppQuad-mesh", kAvatarPicture, "xmppQuad-picture");
    Ro3::Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = Ro3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    material->Diffuse = Ro3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    mesh->SetGlobalState(material.Get());
    Ro3::Ptr<Ro3::Node> picture(new Ro3::Node());
    picture->SetName("xmppQuad");
    picture->AttachChild(mesh.Get());
    skin->AttachChild(picture.Get());
    for (const ChatMark& mark : {kNewMessageMark, kAskedMark, kAnswerMark})
        AddTexturedSquare(*skin, mark.name, mark.file);
    return SaveObjects(context, "xmpp/_skin.wmof", {skin.Get()}) && WriteAvatarPicture(context) &&
           WriteMarkPictures(context);
}

[[maybe_unused]] const bool gChatSkin = RegisterPart("xmpp/_skin.wmof", 35, &WriteChatSkin);
[[maybe_unused]] const bool gChatGui = RegisterPart("xmpp/xmppgui.xml", 25, &WriteChatGui);
[[maybe_unused]] const bool gChatStrings = RegisterPart("xmpp/xmppstrings.xml", 26, &WriteChatStrings);
[[maybe_unused]] const bool gChatConfig = RegisterPart("xmpp/xmppconfig.xml", 27, &WriteChatConfig);

} // namespace

} // namespace ContentGenerator
