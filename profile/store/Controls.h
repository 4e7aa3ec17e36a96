#pragma once
// The engine-level base of a player's key bindings, stored in a profile as a
// text and rebuilt from it: per player a list of key codes, key i bound to
// action i, and the id of the platform system that made them. The game's
// class adds the default key table and the text form.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>
#include "core/containers/Array.h"

namespace Ro3 {

class Controls : public Object {
    RO3_DECLARE_RTTI
public:
    // One player without keys.
    Controls();
    ~Controls() override;

    // Appends players without keys and takes the platform system's id.
    virtual void AddPlayers(int32_t count);
    // False (logged) for a player or key index out of range; keys never grow here.
    virtual bool SetKey(int32_t keyIndex, int32_t code, int32_t player);
    // The stored code, the default key for a key index out of range, -1 for an
    // unknown player (logged).
    virtual int32_t GetKey(int32_t keyIndex, int32_t player);
    // The lowest key index bound to the code, or -1.
    virtual int32_t FindKey(int32_t code, int32_t player);
    virtual int32_t GetSystemId() { return mSystemId; }
    // Every player gets exactly that many keys (at least 0); new keys hold 0.
    virtual void SetQuantity(int32_t count);
    // -1 for an unknown player (logged).
    virtual int32_t GetQuantity(int32_t player);
    // Installs the default keys; nothing in the base.
    virtual void SetDefaults(int32_t player);
    virtual int32_t GetDefaultKey(int32_t keyIndex, int32_t player);
    // The text the server and the profile keep; empty in the base (logged).
    virtual String GetSerializedString();
    // Fits bindings that came from outside (a profile file, a server) to what
    // a player can have: at most kMaxPlayers players (one at least), at most
    // kMaxKeys keys each, every code a key code of a device or 0 (unbound). A code out of
    // range takes the default key of its index. Returns the number of repairs.
    virtual int32_t RepairKeys();

    static constexpr int32_t kMaxPlayers = 4;
    static constexpr int32_t kMaxKeys = 64;
    // A binding holds the device kind (0 keyboard, 1 mouse, 2 joystick) times
    // 256 plus the device's one-byte key code, as the key page captures it
    // and System::IsKeyDown reads it.
    static constexpr int32_t kDeviceKinds = 3;
    static constexpr int32_t kMaxKeyCode = kDeviceKinds * 256 - 1;

    static void DeclareAttributes();

protected:
    bool IsPlayer(int32_t player) const { return player >= 0 && player < mKeys.GetQuantity(); }

    Array<Array<int32_t>> mKeys;
    int32_t mSystemId;
};

} // namespace Ro3
