#pragma once
// The common base of the GUI and world ad statistics: each counts the ads of
// one ad profile, advances with the application time and hands its items to
// a player's collection.
#include "ads/AdProfile.h"
#include "core/objects/Ptr.h"

namespace Ro3 {

class AdCollection;
class Camera;

class AdStatsBase {
public:
    explicit AdStatsBase(AdProfile* profile) : mProfile(profile) {}
    virtual ~AdStatsBase() = default;

    virtual void Update(double appTime, Camera* camera) = 0;
    virtual void SetDebugDisplay(bool on) = 0;
    virtual void ToggleDebugDisplay()
    {
        mDebug = !mDebug;
        SetDebugDisplay(mDebug);
    }
    virtual void Dump() = 0;
    // Appends the items to the collection; with clear, starts counting anew.
    virtual void GetData(AdCollection& collection, bool clear) = 0;

    AdProfile* GetProfile() const { return mProfile.Get(); }

protected:
    bool mDebug = false;
    Ptr<AdProfile> mProfile;
};

} // namespace Ro3
