#pragma once
// The game's appearance of a player: the skier's look and the ski settings
// of every track and weather used so far. The profile and the server keep it
// as its text form (tag 3); a race record carries it.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "profile/settings/SkiSettings.h"
#include "profile/settings/SkierAppearance.h"
#include "profile/store/Appearance.h"

#include <cstdint>

namespace Ro3 {

class AppearanceSettings : public Appearance {
    RO3_DECLARE_RTTI
public:
    // The tag of the text form, the profile's appearance version.
    static constexpr int32_t kTextTag = 3;
    // Ski settings beyond this many are dropped when the text is read back.
    static constexpr int32_t kMaxSkiSettings = 512;

    AppearanceSettings();
    ~AppearanceSettings() override;

    // A new player's look: the skier's appearance randomised.
    void Randomize() override;
    // Designs of which the edition has only one are style 0.
    void ApplyEditionLimits() override;
    String GetSerializedString() override { return ToText(); }
    // The gender of the skier's appearance.
    void SetGender(int32_t gender) override;
    int32_t GetGender() override;
    // The base's gender, the skier's values and the ski settings, each put
    // back into range; invalid ski settings are dropped.
    int32_t RepairValues() override;

    virtual void Reset() { Randomize(); }
    virtual String ToText();
    virtual void SetDressStyle(int32_t style);
    virtual void SetSkiStyle(int32_t style);
    virtual void SetHelmetStyle(int32_t style);
    virtual void SetDressHue(float hue);
    virtual void SetGlovesHue(float hue);
    virtual void SetSkierAppearance(Ptr<SkierAppearance> appearance);
    // The list becomes exactly this one setting (none for null).
    virtual void SetSkiSettings(Ptr<SkiSettings> settings);
    // By the configuration's name of the track id.
    virtual Ptr<SkiSettings> GetSkiSettingsById(int32_t trackId, int32_t weatherId);
    // The first setting of that track and weather; a new one with the track's
    // defaults is appended when there is none. Never null.
    virtual Ptr<SkiSettings> GetSkiSettings(const String& trackName, int32_t weatherId);

    // Created on first use.
    Ptr<SkierAppearance> GetSkierAppearance();
    int32_t GetSkiSettingsCount() const { return mSkiSettings.GetQuantity(); }

    static void DeclareAttributes();

private:
    Ptr<SkierAppearance> mSkierAppearance;
    Array<Ptr<SkiSettings>> mSkiSettings;
};

} // namespace Ro3
