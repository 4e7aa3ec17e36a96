#include "profile/store/Controls.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Controls, "Ro3.Controls", Object);
RO3_REGISTER_INITIALIZER(&Controls::DeclareAttributes, 2);

void Controls::DeclareAttributes()
{
    DeclareClassAttribute<AttributeArray>(TYPE, "ControlKeys", 0, &Controls::mKeys);
    DeclareClassAttribute<AttributeInt>(TYPE, "SystemId", 1, &Controls::mSystemId);
}

namespace {
// Bindings are made by the one platform system this program has, whose id is 0.
constexpr int32_t kPlatformSystemId = 0;
} // namespace

Controls::Controls() : mKeys(0, 1), mSystemId(0) { AddPlayers(1); }

Controls::~Controls() = default;

void Controls::AddPlayers(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        mKeys.Append(Array<int32_t>(0, 1));
    mSystemId = kPlatformSystemId;
}

bool Controls::SetKey(int32_t keyIndex, int32_t code, int32_t player)
{
    if (!IsPlayer(player)) {
        LogError("Controls::GetQuantity(): player index out of bounds");
        return false;
    }
    Array<int32_t>& keys = mKeys[player];
    if (keyIndex < 0 || keyIndex >= keys.GetQuantity()) {
        LogError("Controls[player]::GetQuantity(): key index out of bounds");
        return false;
    }
    keys[keyIndex] = code;
    return true;
}

int32_t Controls::GetKey(int32_t keyIndex, int32_t player)
{
    if (!IsPlayer(player)) {
        LogError("Controls::GetKey() player index out of bounds");
        return -1;
    }
    const Array<int32_t>& keys = mKeys[player];
    if (keyIndex < 0 || keyIndex >= keys.GetQuantity())
        return GetDefaultKey(keyIndex, player);
    return keys[keyIndex];
}

int32_t Controls::FindKey(int32_t code, int32_t player)
{
    if (code < 0)
        return -1;
    if (!IsPlayer(player)) {
        LogError("Controls::GetQuantity(): player index out of bounds");
        return -1;
    }
    const int32_t count = mKeys[player].GetQuantity();
    for (int32_t i = 0; i < count; ++i)
        if (GetKey(i, player) == code)
            return i;
    return -1;
}

void Controls::SetQuantity(int32_t count)
{
    for (Array<int32_t>& keys : mKeys)
        keys.SetQuantity(count > 0 ? count : 0);
}

int32_t Controls::GetQuantity(int32_t player)
{
    if (!IsPlayer(player)) {
        LogError("Controls::GetQuantity(): player index out of bounds");
        return -1;
    }
    return mKeys[player].GetQuantity();
}

void Controls::SetDefaults(int32_t /*player*/) {}

int32_t Controls::GetDefaultKey(int32_t /*keyIndex*/, int32_t /*player*/) { return -1; }

int32_t Controls::RepairKeys()
{
    int32_t repairs = 0;
    if (mKeys.GetQuantity() > kMaxPlayers) {
        repairs += mKeys.GetQuantity() - kMaxPlayers;
        mKeys.SetQuantity(kMaxPlayers);
    }
    if (mKeys.GetQuantity() == 0) {
        ++repairs;
        AddPlayers(1);
    }
    for (int32_t player = 0; player < mKeys.GetQuantity(); ++player) {
        Array<int32_t>& keys = mKeys[player];
        if (keys.GetQuantity() > kMaxKeys) {
            repairs += keys.GetQuantity() - kMaxKeys;
            keys.SetQuantity(kMaxKeys);
        }
        for (int32_t i = 0; i < keys.GetQuantity(); ++i) {
            if (keys[i] >= 0 && keys[i] <= kMaxKeyCode)
                continue;
            ++repairs;
            const int32_t fallback = GetDefaultKey(i, player);
            keys[i] = fallback >= 0 && fallback <= kMaxKeyCode ? fallback : 0;
        }
    }
    return repairs;
}

String Controls::GetSerializedString()
{
    LogInfo("Ro3Controls::GetSerializedString(): overwrite this function!");
    return String();
}

} // namespace Ro3
