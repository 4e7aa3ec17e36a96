#pragma once
// Carve, grip and speed of the skis for one track and weather, each 0 to 100
// and summing to at most 100 (100 after the player moved one of them). New
// settings are -1 (unset) until a preset or the track's defaults apply.
// Saved through its class attributes; a race record carries it.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class SkiSettings : public Object {
    RO3_DECLARE_RTTI
public:
    // Value indices of Rebalance and FixSum.
    static constexpr int32_t kCarve = 0;
    static constexpr int32_t kGrip = 1;
    static constexpr int32_t kSpeed = 2;
    // The tag of the text form when saved alone.
    static constexpr int32_t kTextTag = 1;
    // Weather id of a setting made without one.
    static constexpr int32_t kDefaultWeather = 3;

    SkiSettings();
    SkiSettings(const String& trackName, int32_t weatherId);
    ~SkiSettings() override;

    // Empty track, weather 3, values -1, not locked.
    virtual void Reset();
    // The track's preset from the configuration when it has one; then, unless
    // that locked the setting, preset 0.
    virtual void ApplyTrackDefaults();
    virtual int32_t GetCarve() { return mCarve; }
    virtual int32_t GetGrip() { return mGrip; }
    virtual int32_t GetSpeed() { return mSpeed; }
    virtual void SetCarve(int32_t carve) { mCarve = carve; }
    virtual void SetGrip(int32_t grip) { mGrip = grip; }
    virtual void SetSpeed(int32_t speed) { mSpeed = speed; }
    virtual void SetLocked(bool locked) { mLocked = locked; }
    virtual bool IsLocked() { return mLocked; }
    virtual String GetTrackName() { return mTrackName; }
    virtual int32_t GetWeatherId() { return mWeatherId; }
    virtual int32_t GetSum() { return mCarve + mGrip + mSpeed; }
    // Same track and weather, and valid.
    virtual bool Matches(const String& trackName, int32_t weatherId);
    // Every value at least 0 and the sum at most 100.
    virtual bool IsValid();
    // After the player changed the value at changedIndex: the other two share
    // what it gained or lost in proportion to their previous values (taken
    // from previous, which is released here), so that the sum is 100 again.
    virtual void Rebalance(int32_t changedIndex, Ptr<SkiSettings> previous);
    // Brings the sum back to 100 at most around the value that must stay.
    virtual void FixSum(int32_t keptIndex);
    // 0 (74, 26, 0), 1 (35, 50, 15), 2 (25, 15, 60), 3 the track's preset;
    // other numbers do nothing.
    virtual void SetPreset(int32_t preset);
    // The track's preset from the configuration, else (33, 33, 34).
    virtual void SetTrackPreset();
    virtual bool IsPreset(int32_t preset);
    virtual String ToText();

    // The value at index 0 to 2 (carve, grip, speed); -1 for other indices.
    int32_t GetValue(int32_t index) const;
    void SetValue(int32_t index, int32_t value);

    static void DeclareAttributes();

private:
    // Applies the track's preset; false when the configuration has none.
    bool ApplyConfiguredPreset(bool withLock);

    int32_t mCarve;
    int32_t mGrip;
    int32_t mSpeed;
    bool mLocked;
    String mTrackName;
    int32_t mWeatherId;
};

} // namespace Ro3
