#pragma once
// The records of the ad definitions: slots (where a banner can appear), meshes
// (named scene meshes carrying slots), slot groups (which meshes and slots go
// together, per edition, track and weather) and banners (which picture fills
// which slot of a group, possibly for one player only). Records refer to each
// other by index into the resource's arrays, never by pointer.
#include "core/text/String.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

struct AdSlot {
    enum Type { kLocator = 0, kRectangle = 1, kNamed = 2 };
    int32_t id = 0;
    int32_t type = kRectangle;
    int32_t lx = 0;
    int32_t ly = 0;
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 1.0f;
    float v1 = 1.0f;
    String name;
    std::vector<int32_t> banners;
    bool linked = false;
};

struct AdMesh {
    int32_t id = 0;
    String name;
    String defuvs;
    String uvs;
    std::vector<int32_t> groups;
    int32_t rotating = 0;
    bool removable = false;
    bool inGroup = false;
};

struct AdSlotGroup {
    std::vector<int32_t> meshes;
    std::vector<int32_t> slots;
    int32_t id = 0;
    String edition;
    String track;
    String weather;
    std::vector<int32_t> banners;
    bool usable = false;
    bool allSlotsNamed = true;
};

struct AdBanner {
    int32_t bannerId = 0;
    // -1: the banner names no slots and fills every slot of its group.
    int32_t slotId = -1;
    int32_t slotIndex = -1;
    int32_t groupId = 0;
    int32_t groupIndex = -1;
    String file;
    String sponsorName;
    // A player profile name (UTF-8) or empty for everyone.
    String profile;
    float u0 = 0.0f;
    float v0 = 0.0f;
    float u1 = 1.0f;
    float v1 = 1.0f;
    bool linked = false;
};

} // namespace Ro3
