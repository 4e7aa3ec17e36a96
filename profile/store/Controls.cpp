#include "profile/store/Controls.h"

#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Controls, "Ro3.Controls", Object);

namespace {
// Bindings are made by the one platform system this program has, whose id is 0.
constexpr int32_t kPlatformSystemId = 0;
} // namespace

Controls::Controls() : mSystemId(0) { AddPlayers(1); }

Controls::~Controls() = default;

void Controls::AddPlayers(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        mKeys.emplace_back();
    mSystemId = kPlatformSystemId;
}

bool Controls::SetKey(int32_t keyIndex, int32_t code, int32_t player)
{
    if (!IsPlayer(player)) {
        LogError("Controls::GetQuantity(): player index out of bounds");
        return false;
    }
    std::vector<int32_t>& keys = mKeys[static_cast<size_t>(player)];
    if (keyIndex < 0 || keyIndex >= static_cast<int32_t>(keys.size())) {
        LogError("Controls[player]::GetQuantity(): key index out of bounds");
        return false;
    }
    keys[static_cast<size_t>(keyIndex)] = code;
    return true;
}

int32_t Controls::GetKey(int32_t keyIndex, int32_t player)
{
    if (!IsPlayer(player)) {
        LogError("Controls::GetKey() player index out of bounds");
        return -1;
    }
    const std::vector<int32_t>& keys = mKeys[static_cast<size_t>(player)];
    if (keyIndex < 0 || keyIndex >= static_cast<int32_t>(keys.size()))
        return GetDefaultKey(keyIndex, player);
    return keys[static_cast<size_t>(keyIndex)];
}

int32_t Controls::FindKey(int32_t code, int32_t player)
{
    if (code < 0)
        return -1;
    if (!IsPlayer(player)) {
        LogError("Controls::GetQuantity(): player index out of bounds");
        return -1;
    }
    const int32_t count = static_cast<int32_t>(mKeys[static_cast<size_t>(player)].size());
    for (int32_t i = 0; i < count; ++i)
        if (GetKey(i, player) == code)
            return i;
    return -1;
}

void Controls::SetQuantity(int32_t count)
{
    const size_t size = count > 0 ? static_cast<size_t>(count) : 0;
    for (std::vector<int32_t>& keys : mKeys)
        keys.resize(size, 0);
}

int32_t Controls::GetQuantity(int32_t player)
{
    if (!IsPlayer(player)) {
        LogError("Controls::GetQuantity(): player index out of bounds");
        return -1;
    }
    return static_cast<int32_t>(mKeys[static_cast<size_t>(player)].size());
}

void Controls::SetDefaults(int32_t /*player*/) {}

int32_t Controls::GetDefaultKey(int32_t /*keyIndex*/, int32_t /*player*/) { return -1; }

String Controls::GetSerializedString()
{
    LogInfo("Ro3Controls::GetSerializedString(): overwrite this function!");
    return String();
}

} // namespace Ro3
