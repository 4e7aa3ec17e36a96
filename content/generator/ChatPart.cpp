// The chat overlay's files, in xmpp/ where the game loads them: its dialogs
// (xmppgui.xml, from content/game/xmpp/xmppgui.xml), its texts
// (xmppstrings.xml, from the "key = text" lines of content/game/xmpp/*.txt, a
// group per language), its configuration (xmppconfig.xml, merged into the
// application's; the demo needs nothing in it) and its GUI scene (_skin.wmof,
// the square its pictures go on). The game makes the chat overlay only when
// all three load, so every run of the demo has it: its collapsed dialogs
// allow no key focus, and the pointer over its button leaves the keys with
// the screen below.
#include "content/generator/ContentMeshes.h"
#include "content/generator/ContentParts.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"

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

// The GUI resource loads the chat's own GUI scene, "xmpp/_skin". The demo's
// chat dialogs draw with the game's button pictures; the scene holds the
// square that contact pictures and game icons are put on ("xmppQuad"):
// white, so that the shared picture shows in its own colours, with texture
// coordinates and no texture of its own (it shows only once a cell is on it).
bool WriteChatSkin(const Context& context)
{
    Ro3::Ptr<Ro3::Node> skin(new Ro3::Node());
    skin->SetName("_skin");
    MeshData quad;
    quad.AddQuad(Ro3::Vector3f(0.0f, 0.0f, 0.0f), Ro3::Vector3f(0.0f, 1.0f, 0.0f), Ro3::Vector3f(1.0f, 1.0f, 0.0f),
                 Ro3::Vector3f(1.0f, 0.0f, 0.0f));
    Ro3::Ptr<Ro3::LMesh> mesh = BuildMesh(quad, "xmppQuad-mesh");
    Ro3::Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = Ro3::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    material->Diffuse = Ro3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    mesh->SetGlobalState(material.Get());
    Ro3::Ptr<Ro3::Node> picture(new Ro3::Node());
    picture->SetName("xmppQuad");
    picture->AttachChild(mesh.Get());
    skin->AttachChild(picture.Get());
    return SaveObjects(context, "xmpp/_skin.wmof", {skin.Get()});
}

[[maybe_unused]] const bool gChatSkin = RegisterPart("xmpp/_skin.wmof", 35, &WriteChatSkin);
[[maybe_unused]] const bool gChatGui = RegisterPart("xmpp/xmppgui.xml", 25, &WriteChatGui);
[[maybe_unused]] const bool gChatStrings = RegisterPart("xmpp/xmppstrings.xml", 26, &WriteChatStrings);
[[maybe_unused]] const bool gChatConfig = RegisterPart("xmpp/xmppconfig.xml", 27, &WriteChatConfig);

} // namespace

} // namespace ContentGenerator
