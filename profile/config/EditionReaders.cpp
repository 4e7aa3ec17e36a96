#include "profile/config/EditionReaders.h"

#include "core/system/Log.h"
#include "core/xml/XmlAttributeReader.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/ReaderSupport.h"

#include <tinyxml.h>

namespace Ro3 {

using namespace ReaderSupport;

namespace {
TiXmlElement* Edition(GameAppConfig* config) { return config != nullptr ? config->GetRunningEdition() : nullptr; }

TiXmlElement* EditionChild(GameAppConfig* config, const char* name) { return Child(Edition(config), name); }

// A design count above the cap is held to it, so that a configuration cannot
// make the game load textures without end.
int32_t HeldDesignCount(int32_t value, const char* attribute)
{
    if (value <= kMaxAvatarDesigns)
        return value;
    LogWarning("avatar: attribute \"%s\" = %d held to %d", attribute, value, kMaxAvatarDesigns);
    return kMaxAvatarDesigns;
}

// Skis and helmets: the design count of the avatar, then the listed
// definitions, else one per design.
bool ReadMeshDesigns(GameAppConfig* config, const char* countName, const char* listName, const char* itemName,
                     std::vector<MeshDesign>& designs)
{
    TiXmlElement* avatar = EditionChild(config, "avatar");
    if (avatar == nullptr)
        return false;
    XmlAttributeReader reader(avatar);
    reader.AllowUndefinedAttributes();
    int32_t count = 0;
    ReadAnyInt(reader, &count, countName, true);
    count = HeldDesignCount(count, countName);
    const bool counted = Finish(reader);
    if (TiXmlElement* list = Child(avatar, listName)) {
        int32_t listed = 0;
        for (TiXmlElement* item = list->FirstChildElement(itemName); item != nullptr;
             item = item->NextSiblingElement(itemName)) {
            if (++listed > kMaxAvatarDesigns) {
                LogWarning("avatar: more than %d \"%s\" definitions, the rest is ignored", kMaxAvatarDesigns,
                           itemName);
                break;
            }
            XmlAttributeReader itemReader(item);
            MeshDesign design;
            ReadAnyInt(itemReader, &design.mesh, "mesh", true);
            ReadAnyInt(itemReader, &design.design, "design", true);
            if (Finish(itemReader))
                designs.push_back(design);
        }
    }
    if (designs.empty() && counted) {
        for (int32_t i = 0; i < count; ++i)
            designs.push_back(MeshDesign {-1, i});
    }
    return counted;
}
} // namespace

namespace ReaderSupport {
TiXmlElement* Child(TiXmlElement* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}
} // namespace ReaderSupport

bool ReadEditionChangeUserData(GameAppConfig* config)
{
    TiXmlElement* edition = Edition(config);
    if (edition == nullptr)
        return false;
    XmlAttributeReader reader(edition);
    String value;
    ReadText(reader, &value, "changeuserdata", true);
    for (const char* known :
         {"id", "name", "onlinemodes", "registrationurl", "exitbanner", "flagsource", "registrationcountry", "ptbrowser"})
        reader.MarkAttributeRead(known);
    return Finish(reader) && value != String("0");
}

bool ReadEditionSoundFile(GameAppConfig* config, String& file)
{
    TiXmlElement* sound = EditionChild(config, "sound");
    TiXmlElement* voice = Child(sound, "omvoti");
    if (voice == nullptr)
        return false;
    XmlAttributeReader reader(voice);
    reader.MarkAttributeRead("showAlways");
    ReadText(reader, &file, "file", true);
    Finish(reader);
    return true;
}

bool ReadEditionSoundShowAlways(GameAppConfig* config)
{
    TiXmlElement* voice = Child(EditionChild(config, "sound"), "omvoti");
    if (voice == nullptr)
        return false;
    XmlAttributeReader reader(voice);
    reader.MarkAttributeRead("file");
    int32_t showAlways = 0;
    ReadAnyInt(reader, &showAlways, "showAlways", false);
    return Finish(reader) && showAlways == 1;
}

bool ReadAvatarDefinition(GameAppConfig* config, int32_t& helmetCount, int32_t& dressCount, int32_t& defaultDress,
                          int32_t& skiCount)
{
    TiXmlElement* avatar = EditionChild(config, "avatar");
    if (avatar == nullptr)
        return false;
    helmetCount = 1;
    defaultDress = -1;
    XmlAttributeReader reader(avatar);
    ReadAnyInt(reader, &dressCount, "dressCount", true);
    ReadAnyInt(reader, &skiCount, "skiDesignCount", true);
    ReadAnyInt(reader, &helmetCount, "helmetDesignCount", false);
    ReadAnyInt(reader, &defaultDress, "defaultDress", false);
    reader.MarkAttributeRead("additionalMeshes");
    dressCount = HeldDesignCount(dressCount, "dressCount");
    skiCount = HeldDesignCount(skiCount, "skiDesignCount");
    helmetCount = HeldDesignCount(helmetCount, "helmetDesignCount");
    return Finish(reader);
}

bool ReadSkiDefinitions(GameAppConfig* config, std::vector<MeshDesign>& skis)
{
    return ReadMeshDesigns(config, "skiDesignCount", "skidefinition", "ski", skis);
}

bool ReadHelmetDefinitions(GameAppConfig* config, std::vector<MeshDesign>& helmets)
{
    return ReadMeshDesigns(config, "helmetDesignCount", "helmetdefinition", "helmet", helmets);
}

bool ReadAdditionalMeshes(GameAppConfig* config, String& meshes)
{
    TiXmlElement* avatar = EditionChild(config, "avatar");
    if (avatar == nullptr)
        return false;
    XmlAttributeReader reader(avatar);
    reader.AllowUndefinedAttributes();
    meshes = String();
    ReadText(reader, &meshes, "additionalMeshes", false);
    return Finish(reader);
}

bool HasEditionAchievements(GameAppConfig* config) { return EditionChild(config, "achievements") != nullptr; }

bool ReadAchievementTracks(GameAppConfig* config, std::vector<AchievementTrack>& tracks)
{
    TiXmlElement* achievements = EditionChild(config, "achievements");
    if (achievements == nullptr)
        return false;
    for (TiXmlElement* track = achievements->FirstChildElement("track"); track != nullptr;
         track = track->NextSiblingElement("track")) {
        XmlAttributeReader reader(track);
        AchievementTrack entry;
        if (ReadAnyInt(reader, &entry.id, "id", true))
            ReadText(reader, &entry.name, "name", true);
        Finish(reader);
        tracks.push_back(entry);
    }
    return true;
}

std::vector<AchievementDefinition> ReadAchievementDefinitions(GameAppConfig* config, const char* childName)
{
    std::vector<AchievementDefinition> definitions;
    TiXmlElement* achievements = EditionChild(config, "achievements");
    if (achievements == nullptr)
        return definitions;
    for (TiXmlElement* child = achievements->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement(childName)) {
        XmlAttributeReader reader(child);
        AchievementDefinition definition;
        if (ReadAnyInt(reader, &definition.id, "id", true))
            ReadText(reader, &definition.icon, "icon", true);
        ReadAnyInt(reader, &definition.weather, "weather", false);
        ReadAnyInt(reader, &definition.rating, "rating", false);
        Finish(reader);
        definitions.push_back(definition);
    }
    return definitions;
}

} // namespace Ro3
