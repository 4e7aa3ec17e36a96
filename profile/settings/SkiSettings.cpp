#include "profile/settings/SkiSettings.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "profile/config/TrackReaders.h"
#include "profile/settings/SettingsEnvironment.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkiSettings, "SkiSettings", Object);
RO3_REGISTER_FACTORY(SkiSettings);
RO3_REGISTER_INITIALIZER(&SkiSettings::DeclareAttributes, 2);

void SkiSettings::DeclareAttributes()
{
    DeclareClassAttribute<AttributeInt>(TYPE, "Carve", 0, &SkiSettings::mCarve);
    DeclareClassAttribute<AttributeInt>(TYPE, "Grip", 1, &SkiSettings::mGrip);
    DeclareClassAttribute<AttributeInt>(TYPE, "Speed", 2, &SkiSettings::mSpeed);
    DeclareClassAttribute<AttributeString>(TYPE, "TrackName", 3, &SkiSettings::mTrackName);
    DeclareClassAttribute<AttributeInt>(TYPE, "WeatherId", 4, &SkiSettings::mWeatherId);
    DeclareClassAttribute<AttributeBool>(TYPE, "IsLocked", 5, &SkiSettings::mLocked);
}

namespace {
struct Preset {
    int32_t carve;
    int32_t grip;
    int32_t speed;
};
constexpr Preset kPresets[] = {{74, 26, 0}, {35, 50, 15}, {25, 15, 60}};
constexpr Preset kTrackFallback = {33, 33, 34};
constexpr int32_t kTrackPreset = 3;

// The preset reader's view of one setting.
class PresetTarget : public SkiPresetTarget {
public:
    PresetTarget(SkiSettings& settings, bool withLock) : mSettings(settings), mWithLock(withLock) {}
    String GetPresetTrackName() override { return mSettings.GetTrackName(); }
    int32_t GetPresetWeatherId() override { return mSettings.GetWeatherId(); }
    void ApplyPreset(int32_t carve, int32_t grip, int32_t speed, bool locked) override
    {
        mSettings.SetCarve(carve);
        mSettings.SetGrip(grip);
        mSettings.SetSpeed(speed);
        if (mWithLock)
            mSettings.SetLocked(locked);
    }

private:
    SkiSettings& mSettings;
    bool mWithLock;
};
} // namespace

SkiSettings::SkiSettings() : SkiSettings(String(), kDefaultWeather) {}

SkiSettings::SkiSettings(const String& trackName, int32_t weatherId)
    : mCarve(-1), mGrip(-1), mSpeed(-1), mLocked(false), mTrackName(trackName), mWeatherId(weatherId)
{
}

SkiSettings::~SkiSettings() = default;

void SkiSettings::Reset()
{
    mTrackName = String();
    mWeatherId = kDefaultWeather;
    mCarve = mGrip = mSpeed = -1;
    mLocked = false;
}

bool SkiSettings::ApplyConfiguredPreset(bool withLock)
{
    GameAppConfig* config = SettingsEnvironment::Get().GetConfig();
    if (config == nullptr)
        return false;
    PresetTarget target(*this, withLock);
    return ReadSkiPreset(config, &target);
}

void SkiSettings::ApplyTrackDefaults()
{
    ApplyConfiguredPreset(true);
    if (!mLocked)
        SetPreset(0);
}

bool SkiSettings::Matches(const String& trackName, int32_t weatherId)
{
    return mTrackName == trackName && mWeatherId == weatherId && IsValid();
}

bool SkiSettings::IsValid()
{
    // In 64 bits: values read from outside may be anything.
    const int64_t sum = static_cast<int64_t>(mCarve) + mGrip + mSpeed;
    return mCarve >= 0 && mGrip >= 0 && mSpeed >= 0 && sum <= 100;
}

int32_t SkiSettings::GetValue(int32_t index) const
{
    switch (index) {
    case kCarve:
        return mCarve;
    case kGrip:
        return mGrip;
    case kSpeed:
        return mSpeed;
    default:
        return -1;
    }
}

void SkiSettings::SetValue(int32_t index, int32_t value)
{
    if (index == kCarve)
        mCarve = value;
    else if (index == kGrip)
        mGrip = value;
    else if (index == kSpeed)
        mSpeed = value;
}

void SkiSettings::Rebalance(int32_t changedIndex, Ptr<SkiSettings> previous)
{
    for (int32_t index = 0; index < 3; ++index)
        SetValue(index, std::clamp(GetValue(index), 0, 100));
    if (!previous || changedIndex < 0 || changedIndex > 2)
        return;
    const int32_t i = changedIndex;
    const int32_t j = (i + 1) % 3;
    const int32_t k = (i + 2) % 3;
    // A previous setting read from outside may hold anything; a valid one
    // holds 0 to 100, and only such values keep the arithmetic in range.
    const int32_t pj = std::clamp(previous->GetValue(j), 0, 100);
    const int32_t pk = std::clamp(previous->GetValue(k), 0, 100);
    const int32_t pi = std::clamp(previous->GetValue(i), 0, 100);
    float a = static_cast<float>(pk);
    float b = static_cast<float>(pj);
    if (a + b <= 0.0f)
        a = b = 1.0f;
    const int32_t newI = GetValue(i);
    const float diff = static_cast<float>(pi - newI);
    int32_t newJ = static_cast<int32_t>(std::trunc(b * diff / (a + b))) + pj;
    int32_t newK = static_cast<int32_t>(std::trunc(a * diff / (a + b))) + pk;
    const int32_t rest = 100 - (newI + newJ + newK);
    if (rest != 0) {
        // The remainder of the truncation goes to the one that was larger before.
        if (pj < pk)
            newK += rest;
        else
            newJ += rest;
    }
    if (newJ < 0) {
        newK += newJ;
        newJ = 0;
    } else if (newK < 0) {
        newJ += newK;
        newK = 0;
    }
    SetValue(j, newJ);
    SetValue(k, newK);
}

void SkiSettings::FixSum(int32_t keptIndex)
{
    if (GetSum() <= 100) {
        if (keptIndex == kCarve || keptIndex == kGrip)
            mSpeed = std::max(0, 100 - mGrip - mCarve);
        return;
    }
    int32_t* kept = nullptr;
    int32_t* first = nullptr;
    int32_t* second = nullptr;
    if (keptIndex == kCarve) {
        kept = &mCarve;
        first = &mSpeed;
        second = &mGrip;
    } else if (keptIndex == kGrip) {
        kept = &mGrip;
        first = &mSpeed;
        second = &mCarve;
    } else if (keptIndex == kSpeed) {
        kept = &mSpeed;
        first = &mCarve;
        second = &mGrip;
    } else {
        return;
    }
    *first = std::max(0, 100 - *kept - *second);
    *second = std::max(0, 100 - *kept - *first);
}

void SkiSettings::SetPreset(int32_t preset)
{
    if (preset == kTrackPreset) {
        SetTrackPreset();
        return;
    }
    if (preset < 0 || preset >= kTrackPreset)
        return;
    mCarve = kPresets[preset].carve;
    mGrip = kPresets[preset].grip;
    mSpeed = kPresets[preset].speed;
}

void SkiSettings::SetTrackPreset()
{
    if (ApplyConfiguredPreset(false))
        return;
    mCarve = kTrackFallback.carve;
    mGrip = kTrackFallback.grip;
    mSpeed = kTrackFallback.speed;
}

bool SkiSettings::IsPreset(int32_t preset)
{
    if (preset >= 0 && preset < kTrackPreset)
        return mCarve == kPresets[preset].carve && mGrip == kPresets[preset].grip && mSpeed == kPresets[preset].speed;
    if (preset != kTrackPreset)
        return false;
    Ptr<SkiSettings> track(new SkiSettings(mTrackName, mWeatherId));
    track->SetTrackPreset();
    return mCarve == track->mCarve && mGrip == track->mGrip && mSpeed == track->mSpeed;
}

String SkiSettings::ToText() { return SaveToString(kTextTag); }

} // namespace Ro3
