#pragma once
// The game's readers of a track's element of the application configuration
// ("tracks"/"track" by id): start, checkpoints and track areas, start-house
// camera, ski presets, split times, colours, mesh lists, texture copies and
// lens flares. Each reports through the attribute reader and returns false as
// stated.
#include "core/math/MathTypes.h"
#include "core/text/String.h"
#include "profile/config/ConfigRecords.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class GameAppConfig;

// The ski settings as the preset reader reaches them: which track and weather
// they are for, and where the preset goes.
class SkiPresetTarget {
public:
    virtual ~SkiPresetTarget() = default;
    virtual String GetPresetTrackName() = 0;
    virtual int32_t GetPresetWeatherId() = 0;
    virtual void ApplyPreset(int32_t carve, int32_t grip, int32_t speed, bool locked) = 0;
};

// Name, start and benchmark positions, the checkpoints' positions in the
// order of their ids, and the one track area that matches the weather's name.
bool ReadTrackDefinition(GameAppConfig* config, int32_t trackId, int32_t weatherId, String& name,
                         String& qualifyArea, String& tournamentArea, int32_t& startPosition,
                         std::vector<int32_t>& checkpointPositions, int32_t& benchmarkPosition);
bool ReadStartHouseCamera(GameAppConfig* config, int32_t trackId, float& rotate, float& height, float& back);
// False without the track, or when its "enabled" is 0.
bool IsTrackEnabled(GameAppConfig* config, int32_t trackId);
// The preset "skipreset"/<weather name> of the target's track; the target is
// changed only when every read succeeded.
bool ReadSkiPreset(GameAppConfig* config, SkiPresetTarget* target);
// The distance is "splittimeDistance" when above 0, else 100.
bool ReadTrackSplitTimeDistance(GameAppConfig* config, const String& trackName, int32_t& distance);
// "flagculldistance" into the value when present.
bool ReadTrackPositions(GameAppConfig* config, int32_t trackId, float& flagCullDistance);
// <colour>/<look> "r", "g", "b", "a" (0 to 255) as fractions of 255.
bool ReadTrackColor(GameAppConfig* config, int32_t trackId, ColorRGBA& colour, const String& colourName,
                    const String& lookName);
// "meshes"/<child> "name" of every such child (appended, failed ones too).
bool ReadTrackMeshList(GameAppConfig* config, int32_t trackId, const String& childName, std::vector<String>& names);
bool ReadTrackMeshNames(GameAppConfig* config, int32_t trackId, const String& childName, std::vector<String>& names,
                        std::vector<float>& values);
bool ReadTextureCopies(GameAppConfig* config, int32_t trackId, std::vector<String>& sources,
                       std::vector<String>& destinations);
// "lensflares" "stretch" (0 to 3, 0.5 unless given) and every child as a flare.
bool ReadLensFlares(GameAppConfig* config, float& stretch, std::vector<LensFlare>& flares, int32_t trackId);

} // namespace Ro3
