/*
 * Reads one track's settings out of the application configuration into values the caller passes
 * in. The readers find the track element by id or name, mostly go on to a child element, and read
 * its attributes through an XmlAttributeReader that Finish closes and turns into the result. A
 * missing element ends a reader with false, while a failed attribute often only marks the result
 * and reading goes on, so outputs can be partly filled after a false return. No state is kept
 * between calls.
 */
#include "profile/config/TrackReaders.h"

#include "core/containers/Array.h"
#include "core/system/Log.h"
#include "core/xml/XmlAttributeReader.h"
#include "core/xml/XmlTools.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/ReaderSupport.h"
#include "profile/config/WeatherNames.h"

#include <tinyxml.h>

namespace Ro3 {

using namespace ReaderSupport;

namespace {
TiXmlElement* Track(GameAppConfig* config, int32_t trackId)
{
    return config != nullptr ? config->GetTrack(trackId) : nullptr;
}

// The first "checkpoint" whose "id" is the number, or null.
TiXmlElement* CheckpointById(TiXmlElement* checkpoints, int32_t id)
{
    for (TiXmlElement* checkpoint = checkpoints->FirstChildElement("checkpoint"); checkpoint != nullptr;
         checkpoint = checkpoint->NextSiblingElement("checkpoint")) {
        const char* text = checkpoint->Attribute("id");
        // The id is compared as a number; a checkpoint without one is skipped, so ParseInt is not
        // handed a null text.
        if (text != nullptr && XmlTools::ParseInt(text) == id)
            return checkpoint;
    }
    return nullptr;
}
} // namespace

// Works in three steps: the track's own attributes, the checkpoints, then the track area for the
// weather. Missing checkpoints only mark the result as failed, so the areas are still read, but
// without one matching area the call ends. On false, outputs of earlier steps may already be
// written.
bool ReadTrackDefinition(GameAppConfig* config, int32_t trackId, int32_t weatherId, String& name,
                         String& qualifyArea, String& tournamentArea, int32_t& startPosition,
                         std::vector<int32_t>& checkpointPositions, int32_t& benchmarkPosition)
{
    TiXmlElement* track = Track(config, trackId);
    if (track == nullptr)
        return false;
    XmlAttributeReader reader(track);
    ReadText(reader, &name, "name", true);
    ReadAnyInt(reader, &startPosition, "startposition", true);
    ReadAnyInt(reader, &benchmarkPosition, "benchmarkposition", true);
    // These attributes are not wanted here but may stand on the track; they must be marked before
    // Finish, which would otherwise report them as unread.
    for (const char* known : {"id", "loddistance", "flagculldistance"})
        reader.MarkAttributeRead(known);
    bool result = Finish(reader);

    TiXmlElement* checkpoints = Child(track, "checkpoints");
    if (checkpoints == nullptr) {
        LogError("missing checkpoints for track %s", name.GetText());
        result = false;
    } else {
        Array<int32_t> ids;
        XmlTools::GetIntIds(checkpoints, "checkpoint", ids);
        // Earlier contents are dropped and every slot starts at 0, so slot i belongs to ids[i] and
        // keeps 0 when its position cannot be read. If ids holds 1, 2 and 5, the position of
        // checkpoint 5 lands in slot 2.
        checkpointPositions.assign(static_cast<size_t>(ids.GetQuantity()), 0);
        for (int32_t i = 0; i < ids.GetQuantity(); ++i) {
            XmlAttributeReader checkpointReader(CheckpointById(checkpoints, ids[i]));
            checkpointReader.MarkAttributeRead("id");
            ReadAnyInt(checkpointReader, &checkpointPositions[static_cast<size_t>(i)], "position", true);
            if (!Finish(checkpointReader))
                result = false;
        }
    }

    TiXmlElement* areas = Child(track, "trackareas");
    if (areas == nullptr) {
        LogError("missing trackareas for track %s", name.GetText());
        return false;
    }
    Array<String> filters;
    filters.Append("weather");
    Array<String> values;
    values.Append(WeatherNames::NameOf(weatherId));
    Array<String> known;
    known.Append("qualify");
    known.Append("tournament");
    const Array<TiXmlElement*> matches = XmlTools::GetFilteredElements(areas, "trackarea", filters, values, known, false);
    // Exactly one area must match: weatherId 2 needs a single trackarea for "ice". With none or
    // two the call fails and both area names stay as the caller passed them.
    if (matches.GetQuantity() != 1) {
        LogError("found no appropriate trackarea for track %s", name.GetText());
        return false;
    }
    XmlAttributeReader areaReader(matches[0]);
    areaReader.MarkAttributeRead("weather");
    ReadText(areaReader, &qualifyArea, "qualify", true);
    ReadText(areaReader, &tournamentArea, "tournament", true);
    if (!Finish(areaReader))
        result = false;
    return result;
}

bool ReadStartHouseCamera(GameAppConfig* config, int32_t trackId, float& rotate, float& height, float& back)
{
    TiXmlElement* track = Track(config, trackId);
    if (track == nullptr)
        return false;
    TiXmlElement* camera = Child(track, "starthousecam");
    if (camera == nullptr) {
        LogError("missing starthousecam for track %d", trackId);
        return false;
    }
    XmlAttributeReader reader(camera);
    // The three floats are written one by one, so a false result may leave some of them changed.
    ReadAnyFloat(reader, &rotate, "rotate", true);
    ReadAnyFloat(reader, &height, "height", true);
    ReadAnyFloat(reader, &back, "back", true);
    return Finish(reader);
}

bool IsTrackEnabled(GameAppConfig* config, int32_t trackId)
{
    TiXmlElement* track = Track(config, trackId);
    if (track == nullptr)
        return false;
    // Read straight from the element, without a reader, so other attributes raise no reports. A
    // missing attribute counts as enabled: "0" gives false, "1" or no attribute gives true.
    const char* enabled = track->Attribute("enabled");
    return enabled == nullptr || XmlTools::ParseInt(enabled) != 0;
}

bool ReadSkiPreset(GameAppConfig* config, SkiPresetTarget* target)
{
    if (config == nullptr || target == nullptr)
        return false;
    TiXmlElement* presets = Child(config->GetTrackByName(target->GetPresetTrackName()), "skipreset");
    const String weatherName = WeatherNames::NameOf(target->GetPresetWeatherId());
    // An id without a name, such as 5, skips the lookup and ends as a missing preset.
    TiXmlElement* preset = weatherName.IsEmpty() ? nullptr : Child(presets, weatherName.GetText());
    if (preset == nullptr)
        return false;
    XmlAttributeReader reader(preset);
    int32_t carve = 0;
    int32_t grip = 0;
    int32_t speed = 0;
    int32_t locked = 0;
    ReadAnyInt(reader, &carve, "carve", true);
    ReadAnyInt(reader, &grip, "grip", true);
    ReadAnyInt(reader, &speed, "speed", true);
    // Optional: without it the value stays 0 and the preset is applied unlocked. Only values above
    // 0 lock, so -1 does not.
    ReadAnyInt(reader, &locked, "locked", false);
    if (!Finish(reader))
        return false;
    target->ApplyPreset(carve, grip, speed, locked > 0);
    return true;
}

bool ReadTrackSplitTimeDistance(GameAppConfig* config, const String& trackName, int32_t& distance)
{
    TiXmlElement* track = config != nullptr ? config->GetTrackByName(trackName) : nullptr;
    if (track == nullptr)
        return false;
    XmlAttributeReader reader(track);
    // The track element also carries attributes for other readers; they are allowed as a whole
    // here instead of being marked one by one.
    reader.AllowUndefinedAttributes();
    int32_t value = 0;
    ReadAnyInt(reader, &value, "splittimeDistance", false);
    // Set before the result is known, so the caller gets a usable distance even when the read
    // fails: 250 stays 250, while 0, -5 or a missing attribute becomes 100. Only a missing track
    // leaves it untouched.
    distance = value > 0 ? value : 100;
    return Finish(reader);
}

bool ReadTrackPositions(GameAppConfig* config, int32_t trackId, float& flagCullDistance)
{
    TiXmlElement* track = Track(config, trackId);
    if (track == nullptr)
        return false;
    XmlAttributeReader reader(track);
    // Optional, so a missing attribute is no failure and the caller's preset distance stays in
    // force.
    ReadAnyFloat(reader, &flagCullDistance, "flagculldistance", false);
    for (const char* known : {"id", "startposition", "benchmarkposition", "trackareaqualify", "trackareatournament",
                              "name", "loddistance"})
        reader.MarkAttributeRead(known);
    return Finish(reader);
}

bool ReadTrackColor(GameAppConfig* config, int32_t trackId, ColorRGBA& colour, const String& colourName,
                    const String& lookName)
{
    TiXmlElement* colourElement = Child(Track(config, trackId), colourName.GetText());
    if (colourElement == nullptr) {
        LogError("missing '%s' in '%s' for track %d", lookName.GetText(), colourName.GetText(), trackId);
        return false;
    }
    XmlAttributeReader reader(Child(colourElement, lookName.GetText()));
    int32_t r = 0;
    int32_t g = 0;
    int32_t b = 0;
    int32_t a = 0;
    ReadInt(reader, &r, "r", true, 0, 255);
    ReadInt(reader, &g, "g", true, 0, 255);
    ReadInt(reader, &b, "b", true, 0, 255);
    ReadInt(reader, &a, "a", true, 0, 255);
    const bool read = Finish(reader);
    // The caller's colour is replaced only when all four channels were read. Dividing by 255.0f
    // keeps the fraction that integer division would cut to 0: 51 becomes 0.2 and 255 becomes 1.
    if (read)
        colour = ColorRGBA(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
    return read;
}

// Returns false without a "meshes" element, but true when that element has no child of the given
// name. New names go behind those already in the vector.
bool ReadTrackMeshList(GameAppConfig* config, int32_t trackId, const String& childName, std::vector<String>& names)
{
    TiXmlElement* meshes = Child(Track(config, trackId), "meshes");
    if (meshes == nullptr)
        return false;
    bool result = true;
    for (TiXmlElement* child = meshes->FirstChildElement(childName.GetText()); child != nullptr;
         child = child->NextSiblingElement(childName.GetText())) {
        XmlAttributeReader reader(child);
        String name;
        ReadText(reader, &name, "name", true);
        if (!Finish(reader))
            result = false;
        names.push_back(name);
    }
    return result;
}

bool ReadTrackMeshNames(GameAppConfig* config, int32_t trackId, const String& childName, std::vector<String>& names,
                        std::vector<float>& values)
{
    TiXmlElement* meshes = Child(Track(config, trackId), "meshes");
    if (meshes == nullptr)
        return false;
    bool result = true;
    for (TiXmlElement* child = meshes->FirstChildElement(childName.GetText()); child != nullptr;
         child = child->NextSiblingElement(childName.GetText())) {
        XmlAttributeReader reader(child);
        String name;
        float value = 0.0f;
        ReadText(reader, &name, "name", true);
        ReadAnyFloat(reader, &value, "max", true);
        if (!Finish(reader))
            result = false;
        // Both lists grow together even after a failed read, so names[i] keeps matching values[i]
        // if they came in with equal lengths. A "max" that cannot be read is stored as 0.
        names.push_back(name);
        values.push_back(value);
    }
    return result;
}

bool ReadTextureCopies(GameAppConfig* config, int32_t trackId, std::vector<String>& sources,
                       std::vector<String>& destinations)
{
    TiXmlElement* copies = Child(Track(config, trackId), "texturecopy");
    if (copies == nullptr)
        return false;
    bool result = true;
    for (TiXmlElement* texture = copies->FirstChildElement("texture"); texture != nullptr;
         texture = texture->NextSiblingElement("texture")) {
        XmlAttributeReader reader(texture);
        String source;
        String destination;
        ReadText(reader, &source, "src", true);
        ReadText(reader, &destination, "dst", true);
        if (!Finish(reader))
            result = false;
        // Pushed as a pair, failed or not; leaving out one side would shift all later copies.
        sources.push_back(source);
        destinations.push_back(destination);
    }
    return result;
}

bool ReadLensFlares(GameAppConfig* config, float& stretch, std::vector<LensFlare>& flares, int32_t trackId)
{
    TiXmlElement* lensFlares = Child(Track(config, trackId), "lensflares");
    if (lensFlares == nullptr)
        return false;
    XmlAttributeReader reader(lensFlares);
    // Preset so that a failed read leaves 0.5. The call then returns false, because "stretch" is
    // mandatory, but the flares are read all the same. Without a "lensflares" element the caller's
    // value is untouched.
    stretch = 0.5f;
    ReadFloat(reader, &stretch, "stretch", true, 0.0f, 3.0f);
    bool result = Finish(reader);
    // Child names are not checked, so any element below "lensflares" becomes a flare and needs all
    // three attributes.
    for (TiXmlElement* child = lensFlares->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        XmlAttributeReader flareReader(child);
        LensFlare flare;
        ReadText(flareReader, &flare.name, "name", true);
        ReadAnyFloat(flareReader, &flare.position, "position", true);
        ReadAnyFloat(flareReader, &flare.size, "size", true);
        if (!Finish(flareReader))
            result = false;
        flares.push_back(flare);
    }
    return result;
}

} // namespace Ro3
