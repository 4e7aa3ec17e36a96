#pragma once
// The game's key bindings: nine actions (left, right, accelerate, brake,
// jump, camera, ghost, rewind, restart) with their default keys. The profile
// and the server keep it as its text form (tag 2); a race record carries it.
// Keys are the scan codes the platform system's key translations make.
#include "profile/store/Controls.h"

#include <cstdint>

namespace Ro3 {

class ControlSettings : public Controls {
    RO3_DECLARE_RTTI
public:
    // The tag of the text form, the profile's controls version.
    static constexpr int32_t kTextTag = 2;
    static constexpr int32_t kActionCount = 9;

    // One player with the default keys.
    ControlSettings();
    ~ControlSettings() override;

    // Nine keys for every player, each its action's default; the player is ignored.
    void SetDefaults(int32_t player) override;
    // The default key of actions 0 to 8; -1 for other indices.
    int32_t GetDefaultKey(int32_t keyIndex, int32_t player) override;
    String GetSerializedString() override { return ToText(); }
    virtual String ToText();

    // The name of an action's button on the key page ("key_left" ...); null
    // outside 0 to 8.
    static const char* GetActionName(int32_t action);
};

} // namespace Ro3
