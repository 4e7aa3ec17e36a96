/*
 * Holds a player's skier look and a list of ski settings, and forwards the style, hue and gender
 * calls to the skier's appearance. That object is made on demand by GetSkierAppearance, which the
 * forwarding methods go through so that they never meet a null pointer. The ski settings grow in a
 * similar way: a lookup that finds nothing adds an entry. RepairValues goes over both parts and
 * returns the number of repairs.
 */
#include "profile/settings/AppearanceSettings.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "profile/settings/SettingsEnvironment.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AppearanceSettings, "AppearanceSettings", Appearance);
RO3_REGISTER_FACTORY(AppearanceSettings);
RO3_REGISTER_INITIALIZER(&AppearanceSettings::DeclareAttributes, 2);

void AppearanceSettings::DeclareAttributes()
{
    DeclareClassAttribute<AttributeInt>(TYPE, "Gender", 0, &AppearanceSettings::mGender);
    DeclareClassAttribute<AttributeObject>(TYPE, "SkierAppearance", 1, &AppearanceSettings::mSkierAppearance);
    DeclareClassAttribute<AttributeArray>(TYPE, "SkiSettings", 2, &AppearanceSettings::mSkiSettings);
}

AppearanceSettings::AppearanceSettings() : mSkiSettings(0, 1) {}

AppearanceSettings::~AppearanceSettings() = default;

Ptr<SkierAppearance> AppearanceSettings::GetSkierAppearance()
{
    if (!mSkierAppearance)
        mSkierAppearance = Ptr<SkierAppearance>(new SkierAppearance());
    return mSkierAppearance;
}

// Null is accepted: the next GetSkierAppearance then makes a fresh appearance.
void AppearanceSettings::SetSkierAppearance(Ptr<SkierAppearance> appearance) { mSkierAppearance = appearance; }

void AppearanceSettings::Randomize() { GetSkierAppearance()->Randomize(); }

void AppearanceSettings::ApplyEditionLimits()
{
    const AvatarCounts counts = SettingsEnvironment::Get().GetAvatarCounts();
    Ptr<SkierAppearance> skier = GetSkierAppearance();
    // Only a count of exactly 1 forces style 0; with 0 or 3 designs the chosen style stays as it
    // is.
    if (counts.skiDesignCount == 1)
        skier->SetSkiStyle(0);
    if (counts.dressCount == 1)
        skier->SetDressStyle(0);
    if (counts.helmetDesignCount == 1)
        skier->SetHelmetStyle(0);
}

void AppearanceSettings::SetGender(int32_t gender) { GetSkierAppearance()->SetGender(gender); }
int32_t AppearanceSettings::GetGender() { return GetSkierAppearance()->GetGender(); }
void AppearanceSettings::SetDressStyle(int32_t style) { GetSkierAppearance()->SetDressStyle(style); }
void AppearanceSettings::SetSkiStyle(int32_t style) { GetSkierAppearance()->SetSkiStyle(style); }
void AppearanceSettings::SetHelmetStyle(int32_t style) { GetSkierAppearance()->SetHelmetStyle(style); }
void AppearanceSettings::SetDressHue(float hue) { GetSkierAppearance()->SetDressHue(hue); }
void AppearanceSettings::SetGlovesHue(float hue) { GetSkierAppearance()->SetGlovesHue(hue); }

String AppearanceSettings::ToText() { return SaveToString(kTextTag); }

void AppearanceSettings::SetSkiSettings(Ptr<SkiSettings> settings)
{
    mSkiSettings.SetQuantity(0);
    if (settings)
        mSkiSettings.Append(settings);
}

Ptr<SkiSettings> AppearanceSettings::GetSkiSettingsById(int32_t trackId, int32_t weatherId)
{
    return GetSkiSettings(SettingsEnvironment::Get().GetTrackName(trackId), weatherId);
}

Ptr<SkiSettings> AppearanceSettings::GetSkiSettings(const String& trackName, int32_t weatherId)
{
    for (const Ptr<SkiSettings>& settings : mSkiSettings)
        if (settings && settings->GetTrackName() == trackName && settings->GetWeatherId() == weatherId)
            return settings;
    // The new entry stays in the list, so later calls for the same track and weather return this
    // same object with any changes made to it. Nothing limits the list here; RepairValues does
    // that.
    Ptr<SkiSettings> settings(new SkiSettings(trackName, weatherId));
    settings->ApplyTrackDefaults();
    mSkiSettings.Append(settings);
    return settings;
}

int32_t AppearanceSettings::RepairValues()
{
    int32_t repairs = Appearance::RepairValues() + GetSkierAppearance()->RepairValues();
    Array<Ptr<SkiSettings>> kept(0, 1);
    for (const Ptr<SkiSettings>& settings : mSkiSettings) {
        // Each dropped entry counts as one repair, whether null, invalid or over the limit: of 514
        // valid settings the first 512 stay and the count grows by 2.
        if (settings && settings->IsValid() && kept.GetQuantity() < kMaxSkiSettings)
            kept.Append(settings);
        else
            ++repairs;
    }
    mSkiSettings = kept;
    return repairs;
}

} // namespace Ro3
