#pragma once
// The game's readers of the eco systems ("ecosystems"/"eco"/"system") and the
// texture-coordinate replacements ("uvreplacements"/"replacementgroup"/"mesh")
// of the application configuration. Groups carry optional filter attributes
// ("edition", "track", and for replacements "weather" as the decimal id): a
// missing or empty one matches every value, otherwise its value, compared
// without case, must begin the wanted value.
#include "core/text/String.h"
#include "profile/config/ConfigRecords.h"

#include <cstdint>
#include <vector>

class TiXmlElement;

namespace Ro3 {

class GameAppConfig;

// The "system" elements of the groups matching edition and track.
std::vector<TiXmlElement*> ReadEcoSystemList(GameAppConfig* config, const String& edition, const String& track);
// Their "id" texts (empty when missing), in order.
std::vector<String> ReadEcoSystemIds(GameAppConfig* config, const String& edition, const String& track);
// The first matching "system" with the id; false when "ecosystems" is missing
// or a read failed (also when no system has the id).
bool ReadEcoSystemById(GameAppConfig* config, EcoSystemDefinition& definition, const String& edition,
                       const String& track, const String& id);
// Reads one "system" into the given outputs; an absent output only declares
// its attribute known.
bool ReadEcoSystemDefinition(TiXmlElement* system, String* id, String* type, String* modelFile, String* map,
                             String* mapMesh, int32_t* minCount, int32_t* maxCount, float* tmpInstanceArea,
                             float* alphaFogDistance, float* cellSize, String* attachToGroup);
// Appends the element's "group" children; false when it has a child of another name.
bool ReadEcoSystemGroup(TiXmlElement* element, std::vector<TiXmlElement*>& groups);
// The replacements of the groups matching edition, track and weather.
std::vector<UvReplacement> ReadUvReplacements(GameAppConfig* config, const String& edition, const String& track,
                                              int32_t weather);

} // namespace Ro3
