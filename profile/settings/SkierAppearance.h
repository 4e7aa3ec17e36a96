#pragma once
// The skier's look: dress, ski and helmet styles (indices into the edition's
// designs), dress and gloves hues (radians, 0 to 2 pi), the gender (0 or 1)
// and the achievement whose reward the skier wears (-1 for none). Saved
// through its class attributes.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

class SkierAppearance : public Object {
    RO3_DECLARE_RTTI
public:
    // The tag of the text form when saved alone.
    static constexpr int32_t kTextTag = 1;

    SkierAppearance();
    ~SkierAppearance() override;

    // A random look from the calendar clock: every value is drawn from a
    // generator seeded with the current second, so looks drawn within one
    // second are the same.
    virtual void Randomize();
    virtual String ToText();

    virtual void SetDressStyle(int32_t style) { mDressStyle = style; }
    virtual void SetSkiStyle(int32_t style) { mSkiStyle = style; }
    virtual void SetHelmetStyle(int32_t style) { mHelmetStyle = style; }
    virtual void SetDressHue(float hue) { mDressHue = hue; }
    virtual void SetGlovesHue(float hue) { mGlovesHue = hue; }
    virtual void SetGender(int32_t gender) { mGender = gender; }
    virtual void SetAchievementType(int32_t type) { mAchievementType = type; }
    virtual void SetAchievementId(int32_t id) { mAchievementId = id; }
    virtual void SetAchievementWeather(int32_t weather) { mAchievementWeather = weather; }
    virtual void SetAchievementLevel(int32_t level) { mAchievementLevel = level; }
    virtual int32_t GetDressStyle() { return mDressStyle; }
    virtual int32_t GetSkiStyle() { return mSkiStyle; }
    virtual int32_t GetHelmetStyle() { return mHelmetStyle; }
    virtual float GetDressHue() { return mDressHue; }
    virtual float GetGlovesHue() { return mGlovesHue; }
    virtual int32_t GetGender() { return mGender; }
    virtual int32_t GetAchievementType() { return mAchievementType; }
    virtual int32_t GetAchievementId() { return mAchievementId; }
    virtual int32_t GetAchievementWeather() { return mAchievementWeather; }
    virtual int32_t GetAchievementLevel() { return mAchievementLevel; }

    // Puts values that came from outside back into range: styles beyond the
    // edition's designs and a gender other than 0 or 1 become 0, hues that
    // are no number or outside 0 to 2 pi become 0, achievement values below
    // -1 become -1. Returns the number of values reset.
    int32_t RepairValues();

    static void DeclareAttributes();

private:
    int32_t mDressStyle;
    int32_t mSkiStyle;
    int32_t mHelmetStyle;
    int32_t mGender;
    float mDressHue;
    float mGlovesHue;
    int32_t mAchievementType;
    int32_t mAchievementId;
    int32_t mAchievementWeather;
    int32_t mAchievementLevel;
};

} // namespace Ro3
