#pragma once
// The game's readers of the running edition's element of the application
// configuration: user data, sound, the avatar's content and achievements.
// Each reports through the attribute reader and returns false as stated.
#include "core/text/String.h"
#include "profile/config/ConfigRecords.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class GameAppConfig;

// True when the edition exists, no read failed and "changeuserdata" is not "0".
bool ReadEditionChangeUserData(GameAppConfig* config);
// "sound"/"omvoti" "file"; false when either element is missing (a missing
// "file" is reported and the result is still true).
bool ReadEditionSoundFile(GameAppConfig* config, String& file);
// Whether "sound"/"omvoti" "showAlways" is 1.
bool ReadEditionSoundShowAlways(GameAppConfig* config);
// The most dress, ski or helmet designs an edition may have: each design is
// textures the skier resource loads, so a count from the configuration above
// this is held to it (with a warning), as are longer definition lists.
constexpr int32_t kMaxAvatarDesigns = 256;

// The avatar's counts; helmet count 1 and default dress -1 when not given.
bool ReadAvatarDefinition(GameAppConfig* config, int32_t& helmetCount, int32_t& dressCount, int32_t& defaultDress,
                          int32_t& skiCount);
// The skis of "skidefinition" (appended, at most kMaxAvatarDesigns); without
// any, one (-1, i) per design.
bool ReadSkiDefinitions(GameAppConfig* config, std::vector<MeshDesign>& skis);
bool ReadHelmetDefinitions(GameAppConfig* config, std::vector<MeshDesign>& helmets);
bool ReadAdditionalMeshes(GameAppConfig* config, String& meshes);
// Whether the edition has an "achievements" element.
bool HasEditionAchievements(GameAppConfig* config);
bool ReadAchievementTracks(GameAppConfig* config, std::vector<AchievementTrack>& tracks);
// One definition per child of that name below "achievements", in order.
std::vector<AchievementDefinition> ReadAchievementDefinitions(GameAppConfig* config, const char* childName);

} // namespace Ro3
