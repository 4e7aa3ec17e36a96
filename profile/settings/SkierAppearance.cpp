#include "profile/settings/SkierAppearance.h"

#include "core/math/MwcRandom.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "profile/settings/SettingsEnvironment.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SkierAppearance, "SkierAppearance", Object);
RO3_REGISTER_FACTORY(SkierAppearance);
RO3_REGISTER_INITIALIZER(&SkierAppearance::DeclareAttributes, 2);

void SkierAppearance::DeclareAttributes()
{
    DeclareClassAttribute<AttributeInt>(TYPE, "DressStyle", 0, &SkierAppearance::mDressStyle);
    DeclareClassAttribute<AttributeInt>(TYPE, "SkiStyle", 1, &SkierAppearance::mSkiStyle);
    DeclareClassAttribute<AttributeFloat>(TYPE, "DressHue", 2, &SkierAppearance::mDressHue);
    DeclareClassAttribute<AttributeFloat>(TYPE, "GlovesHue", 3, &SkierAppearance::mGlovesHue);
    DeclareClassAttribute<AttributeInt>(TYPE, "Gender", 4, &SkierAppearance::mGender);
    DeclareClassAttribute<AttributeInt>(TYPE, "HelmetStyle", 5, &SkierAppearance::mHelmetStyle);
    DeclareClassAttribute<AttributeInt>(TYPE, "AchievementType", 6, &SkierAppearance::mAchievementType);
    DeclareClassAttribute<AttributeInt>(TYPE, "AchievementId", 7, &SkierAppearance::mAchievementId);
    DeclareClassAttribute<AttributeInt>(TYPE, "AchievementWeather", 8, &SkierAppearance::mAchievementWeather);
    DeclareClassAttribute<AttributeInt>(TYPE, "AchievementLevel", 9, &SkierAppearance::mAchievementLevel);
}

namespace {
constexpr float kFullTurn = 6.28318530717958647692f;

uint32_t FirstInteger(int64_t seed) { return MwcRandom(static_cast<uint32_t>(seed)).Next(); }
float FirstFloat(int64_t seed) { return MwcRandom(static_cast<uint32_t>(seed)).NextFloat(); }

bool IsHue(float hue) { return std::isfinite(hue) && hue >= 0.0f && hue <= kFullTurn; }
} // namespace

SkierAppearance::SkierAppearance()
    : mDressStyle(0), mSkiStyle(0), mHelmetStyle(0), mGender(0), mDressHue(0.0f), mGlovesHue(0.0f),
      mAchievementType(-1), mAchievementId(-1), mAchievementWeather(-1), mAchievementLevel(-1)
{
}

SkierAppearance::~SkierAppearance() = default;

void SkierAppearance::Randomize()
{
    SettingsEnvironment& environment = SettingsEnvironment::Get();
    const AvatarCounts counts = environment.GetAvatarCounts();
    const int64_t now = environment.GetCalendarSeconds();
    mDressStyle = counts.defaultDress >= 0
                      ? counts.defaultDress
                      : static_cast<int32_t>(FirstInteger(now) % static_cast<uint32_t>(counts.dressCount));
    mSkiStyle = static_cast<int32_t>(FirstInteger(now) % static_cast<uint32_t>(counts.skiDesignCount));
    mHelmetStyle = static_cast<int32_t>(FirstInteger(now) % static_cast<uint32_t>(counts.helmetDesignCount));
    mDressHue = FirstFloat(now) * kFullTurn;
    mGlovesHue = FirstFloat(environment.GetCalendarSeconds() + environment.GetCalendarSeconds()) * kFullTurn;
    mGender = static_cast<int32_t>(now & 1);
}

String SkierAppearance::ToText() { return SaveToString(kTextTag); }

int32_t SkierAppearance::RepairValues()
{
    SettingsEnvironment& environment = SettingsEnvironment::Get();
    const AvatarCounts counts = environment.GetAvatarCounts();
    // Without a configuration the edition's designs are unknown: only
    // negative styles are surely wrong.
    const bool known = environment.GetConfig() != nullptr;
    int32_t repairs = 0;
    auto fitIndex = [&repairs, known](int32_t& value, int32_t count) {
        if (value < 0 || (known && value >= count)) {
            value = 0;
            ++repairs;
        }
    };
    fitIndex(mDressStyle, counts.dressCount);
    fitIndex(mSkiStyle, counts.skiDesignCount);
    fitIndex(mHelmetStyle, counts.helmetDesignCount);
    if (mGender != 0 && mGender != 1) {
        mGender = 0;
        ++repairs;
    }
    for (float* hue : {&mDressHue, &mGlovesHue}) {
        if (!IsHue(*hue)) {
            *hue = 0.0f;
            ++repairs;
        }
    }
    for (int32_t* value : {&mAchievementType, &mAchievementId, &mAchievementWeather, &mAchievementLevel}) {
        if (*value < -1) {
            *value = -1;
            ++repairs;
        }
    }
    return repairs;
}

} // namespace Ro3
