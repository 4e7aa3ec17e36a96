/*
 * Fills every player's key table with default keys and hands out single defaults by action number.
 * A default is stored as an engine key code or a character and is turned into a device key only
 * when asked for, through the running system if there is one. The constructor sets the defaults,
 * so new settings need no further call.
 */
#include "profile/settings/ControlSettings.h"

#include "app/system/System.h"
#include "core/objects/StartupPhases.h"
#include "platform/window/KeyMap.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ControlSettings, "ControlSettings", Controls);
RO3_REGISTER_FACTORY(ControlSettings);

namespace {
// An action's default: an engine key code, or the printable key of a character.
struct DefaultKey {
    const char* name;
    int32_t engineKey;
    wchar_t character;
};

// A row's position is its action number, so reordering rows rebinds actions. An engine key of -1
// selects the character instead: action 5, "key_camera", goes through MakeCharKey with C.
constexpr DefaultKey kDefaults[ControlSettings::kActionCount] = {
    {"key_left", 14, 0},    {"key_right", 12, 0},  {"key_accel", 13, 0},
    {"key_break", 15, 0},   {"key_jump", 39, 0},   {"key_camera", -1, L'C'},
    {"key_ghost", -1, L'G'}, {"key_rewind", 32, 0}, {"key_restart", -1, L'R'},
};

// The system's key translations; without a system the platform's key table,
// which every system of this program translates with.
int32_t MakeKey(int32_t engineKey)
{
    if (System* system = GetSystem())
        return system->KeyToDeviceKey(0, engineKey);
    return TranslateKeyCode(engineKey, KEY_COLUMN_KEY, KEY_COLUMN_SCAN_CODE, 0);
}

int32_t MakeCharKey(wchar_t character)
{
    if (System* system = GetSystem())
        return system->CharToScanCode(character);
    return TranslateKeyCode(static_cast<int32_t>(character), KEY_COLUMN_VIRTUAL_KEY, KEY_COLUMN_SCAN_CODE, 0);
}

int32_t DefaultKeyOf(int32_t action)
{
    const DefaultKey& entry = kDefaults[action];
    return entry.engineKey >= 0 ? MakeKey(entry.engineKey) : MakeCharKey(entry.character);
}
} // namespace

ControlSettings::ControlSettings() { SetDefaults(0); }

ControlSettings::~ControlSettings() = default;

void ControlSettings::SetDefaults(int32_t /*player*/)
{
    SetQuantity(kActionCount);
    // The argument is ignored: all players get the same keys, whichever number is passed.
    for (int32_t player = 0; player < mKeys.GetQuantity(); ++player)
        for (int32_t action = 0; action < kActionCount; ++action)
            SetKey(action, DefaultKeyOf(action), player);
}

int32_t ControlSettings::GetDefaultKey(int32_t keyIndex, int32_t /*player*/)
{
    // Guards the table index; -1 means there is no such action.
    if (keyIndex < 0 || keyIndex >= kActionCount)
        return -1;
    return DefaultKeyOf(keyIndex);
}

String ControlSettings::ToText() { return SaveToString(kTextTag); }

const char* ControlSettings::GetActionName(int32_t action)
{
    return action >= 0 && action < kActionCount ? kDefaults[action].name : nullptr;
}

} // namespace Ro3
