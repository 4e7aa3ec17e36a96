#pragma once
// Records that the game's configuration readers fill.
#include "core/text/String.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

// One ski or helmet of the edition's avatar.
struct MeshDesign {
    int32_t mesh = -1;
    int32_t design = -1;
};

struct AchievementTrack {
    String name;
    int32_t id = 0;
};

struct AchievementDefinition {
    int32_t id = 0;
    int32_t weather = 0;
    int32_t rating = -1;
    String icon;
};

struct LensFlare {
    String name;
    float position = 0.0f;
    float size = 0.0f;
};

struct EcoSystemDefinition {
    String id;
    String type;
    String modelFile;
    String map;
    String mapMesh;
    String attachToGroup;
    String binMapFile;
    int32_t minCount = 0;
    int32_t maxCount = 0;
    int32_t insertPosition = 0;
    float tmpInstanceArea = 0.0f;
    float cellSize = 0.0f;
    // Largest first.
    std::vector<float> lodDistances;
};

struct UvReplacement {
    String id;
    String from;
    String to;
};

} // namespace Ro3
