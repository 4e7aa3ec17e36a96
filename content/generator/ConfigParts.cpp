// The application configuration (AppConfig.xml: the option definitions, the
// edition "demo" with its avatar and achievements, the tracks) and the player's first option
// choices (SystemConfig.xml).
#include "content/generator/ContentParts.h"

#include <tinyxml.h>

#include <string>
#include <vector>

namespace ContentGenerator {

namespace {

struct Option {
    const char* id;
    const char* defaultValue;
    std::vector<const char*> values;
};

// The technical options the game and the framework read, with the values each
// may take and its default.
const Option kOptions[] = {
    {"renderer", "0", {"0", "1"}},
    {"shaders", "0", {"0", "1"}},
    {"effects", "1", {"0", "1", "2"}},
    {"scenery", "1", {"0", "1", "2"}},
    {"particles", "1", {"0", "1", "2"}},
    {"shadow", "1", {"0", "1", "2"}},
    // Metres: the race draws and fogs up to it, and the cameras clip there.
    {"viewdist", "1000", {"200", "500", "1000", "100000"}},
    {"sound", "1", {"0", "1"}},
    {"resolution", "1024x768", {"800x600", "1024x768", "1280x720", "1280x1024", "1920x1080"}},
    {"fullscreen", "off", {"off", "on"}},
    {"colordepth", "32", {"16", "32"}},
    {"refresh", "60", {"60", "75"}},
    {"screenratio", "4:3", {"4:3", "5:4", "16:9", "16:10"}},
    {"developer_lockablegeometry", "1", {"0", "1"}},
};

TiXmlElement* AddConfigElement(TiXmlNode* parent, const char* name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

bool WriteAppConfig(const Context& context)
{
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement* root = AddConfigElement(&document, "appconfig");

    TiXmlElement* definitions = AddConfigElement(root, "systemconfig");
    definitions->SetAttribute("selected", "medium");
    for (const Option& option : kOptions) {
        TiXmlElement* attribute = AddConfigElement(definitions, "attribute");
        attribute->SetAttribute("id", option.id);
        attribute->SetAttribute("selected", option.defaultValue);
        for (const char* value : option.values)
            AddConfigElement(attribute, "option")->SetAttribute("id", value);
    }

    TiXmlElement* edition = AddConfigElement(AddConfigElement(root, "editions"), "edition");
    edition->SetAttribute("id", "demo");
    // Four dresses, three ski designs (one ski per design), two helmets.
    TiXmlElement* avatar = AddConfigElement(edition, "avatar");
    avatar->SetAttribute("dressCount", 4);
    avatar->SetAttribute("defaultDress", 0);
    avatar->SetAttribute("skiDesignCount", 3);
    avatar->SetAttribute("helmetDesignCount", 2);
    TiXmlElement* helmets = AddConfigElement(avatar, "helmetdefinition");
    for (int design = 0; design < 2; ++design) {
        TiXmlElement* helmet = AddConfigElement(helmets, "helmet");
        // No additional-meshes file: every helmet is the skier scene's own.
        helmet->SetAttribute("mesh", -1);
        helmet->SetAttribute("design", design);
    }

    // The start shows the content's two splash pictures (gui/splash/), each
    // faded in, held and faded out, before the loading screen; a key skips
    // them.
    TiXmlElement* splash = AddConfigElement(edition, "splash");
    splash->SetAttribute("fadetime", "0.25");
    splash->SetAttribute("staytime", "0.75");
    splash->SetAttribute("allowskip", 1);

    AddDemoVideoConfig(edition);
    AddDemoMusicConfig(edition);
    AddDemoEditionSoundConfig(edition);
    AddDemoAchievementConfig(edition);

    // The demo track is the only one: every track listed has its scene.
    AddDemoTrackConfig(AddConfigElement(root, "tracks"));
    AddDemoEcoConfig(root);
    AddScreenReplacements(root);
    AddDemoAdDefinitions(root);
    return SaveDocument(document, context, "AppConfig.xml");
}

bool WriteSystemConfig(const Context& context)
{
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement* root = AddConfigElement(&document, "systemconfig");
    for (const Option& option : kOptions) {
        TiXmlElement* attribute = AddConfigElement(root, "attribute");
        attribute->SetAttribute("id", option.id);
        attribute->SetAttribute("selected", option.defaultValue);
    }
    return SaveDocument(document, context, "SystemConfig.xml");
}

[[maybe_unused]] const bool gAppConfig = RegisterPart("AppConfig.xml", 10, &WriteAppConfig);
[[maybe_unused]] const bool gSystemConfig = RegisterPart("SystemConfig.xml", 11, &WriteSystemConfig);

} // namespace

} // namespace ContentGenerator
