#pragma once
// The engine-level base of a player's look, stored in a profile as a text and
// rebuilt from it. The game's appearance class adds the skier's looks and the
// ski settings and gives the text form; the base keeps only the gender.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

class Appearance : public Object {
    RO3_DECLARE_RTTI
public:
    Appearance();
    ~Appearance() override;

    // Random looks; the base picks the gender from the lowest bit of the clock's seconds.
    virtual void Randomize();
    // Fits the looks to what the running edition offers; nothing in the base.
    virtual void ApplyEditionLimits();
    // The text the server and the profile keep; empty in the base (logged).
    virtual String GetSerializedString();
    virtual void SetGender(int32_t gender) { mGender = gender; }
    virtual int32_t GetGender() { return mGender; }
    // Puts every value that came from outside (a profile file, a server) back
    // into its range; returns how many were out of it. The base checks the gender.
    virtual int32_t RepairValues();

protected:
    int32_t mGender;
};

} // namespace Ro3
