#include "profile/settings/SkiSettings.h"

#include "core/objects/Object.h"
#include "profile/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <array>

namespace SkiSettingsTestLocal {

using Ro3::Ptr;
using Ro3::SkiSettings;
using SettingsTest::Config;
using SettingsTest::FakeEnvironment;

using Values = std::array<int32_t, 3>;

Ptr<SkiSettings> Make(Values values, const char* track = "", int32_t weather = 3)
{
    Ptr<SkiSettings> settings(new SkiSettings(track, weather));
    settings->SetCarve(values[0]);
    settings->SetGrip(values[1]);
    settings->SetSpeed(values[2]);
    return settings;
}

Values Of(const Ptr<SkiSettings>& settings)
{
    return {settings->GetCarve(), settings->GetGrip(), settings->GetSpeed()};
}

TEST(SkiSettings, NewSettingsAreUnsetAndInvalid)
{
    Ptr<SkiSettings> settings(new SkiSettings());
    EXPECT_EQ(Of(settings), (Values{-1, -1, -1}));
    EXPECT_EQ(settings->GetWeatherId(), 3);
    EXPECT_FALSE(settings->IsLocked());
    EXPECT_FALSE(settings->IsValid());
    EXPECT_STREQ(settings->GetType().GetName(), "SkiSettings");
    Ptr<SkiSettings> named(new SkiSettings("Hill", 4));
    EXPECT_EQ(named->GetTrackName(), Ro3::String("Hill"));
    EXPECT_EQ(named->GetWeatherId(), 4);
    named->SetPreset(1);
    named->SetLocked(true);
    named->Reset();
    EXPECT_EQ(Of(named), (Values{-1, -1, -1}));
    EXPECT_TRUE(named->GetTrackName().IsEmpty());
    EXPECT_EQ(named->GetWeatherId(), 3);
    EXPECT_FALSE(named->IsLocked());
}

TEST(SkiSettings, RebalanceSharesTheChangeByThePreviousValues)
{
    struct Case {
        Values before;
        int32_t index;
        int32_t value;
        Values expected;
    };
    const Case cases[] = {
        // The freed 24 go to grip alone: speed had nothing before.
        {{74, 26, 0}, 0, 50, {50, 50, 0}},
        // Both truncate toward zero; the rest of -1 goes to carve, whose 34
        // is not below grip's 33.
        {{34, 33, 33}, 2, 40, {30, 30, 40}},
        // Both others were 0: they share equally.
        {{100, 0, 0}, 0, 40, {40, 30, 30}},
        // An odd amount: the rest goes to the first following one on a tie.
        {{0, 50, 50}, 0, 1, {1, 49, 50}},
        // The rest goes to the one that was larger (speed after grip here).
        {{20, 30, 50}, 0, 25, {25, 29, 46}},
        // Grip raised so far that carve would go negative: speed pays for it.
        {{10, 0, 90}, 1, 100, {0, 100, 0}},
        // A value beyond 100 is clamped first.
        {{74, 26, 0}, 1, 150, {0, 100, 0}},
    };
    for (const Case& c : cases) {
        Ptr<SkiSettings> previous = Make(c.before);
        Ptr<SkiSettings> settings = Make(c.before);
        settings->SetValue(c.index, c.value);
        settings->Rebalance(c.index, previous);
        EXPECT_EQ(Of(settings), c.expected) << c.before[0] << "," << c.before[1] << "," << c.before[2] << " index "
                                            << c.index << " to " << c.value;
        EXPECT_EQ(settings->GetSum(), 100);
    }
}

TEST(SkiSettings, RebalanceReleasesThePreviousSetting)
{
    Ptr<SkiSettings> settings = Make({74, 26, 0});
    Ptr<SkiSettings> previous = Make({74, 26, 0});
    settings->SetCarve(50);
    settings->Rebalance(0, previous);
    EXPECT_EQ(previous->GetReferenceCount(), 1);
}

TEST(SkiSettings, RebalanceWithoutPreviousOnlyClamps)
{
    Ptr<SkiSettings> settings = Make({-5, 130, 20});
    settings->Rebalance(0, Ptr<SkiSettings>());
    EXPECT_EQ(Of(settings), (Values{0, 100, 20}));
}

TEST(SkiSettings, FixSumKeepsTheValueThatMustStay)
{
    struct Case {
        Values before;
        int32_t kept;
        Values expected;
    };
    const Case cases[] = {
        {{30, 20, 10}, 0, {30, 20, 50}},
        {{30, 20, 10}, 1, {30, 20, 50}},
        {{30, 20, 10}, 2, {30, 20, 10}},
        {{60, 50, 40}, 0, {60, 40, 0}},
        {{60, 50, 40}, 1, {50, 50, 0}},
        {{60, 50, 40}, 2, {10, 50, 40}},
        {{90, 80, 40}, 2, {0, 60, 40}},
        {{60, 50, 40}, 5, {60, 50, 40}},
        {{30, 20, 10}, 5, {30, 20, 10}},
    };
    for (const Case& c : cases) {
        Ptr<SkiSettings> settings = Make(c.before);
        settings->FixSum(c.kept);
        EXPECT_EQ(Of(settings), c.expected) << c.before[0] << "," << c.before[1] << "," << c.before[2] << " kept "
                                            << c.kept;
    }
}

TEST(SkiSettings, PresetsSetAndRecogniseTheirValues)
{
    FakeEnvironment environment(Config("", "<track id='1' name='Hill'><skipreset><sun carve='20' grip='30' "
                                           "speed='50'/></skipreset></track>"));
    struct Case {
        int32_t preset;
        Values expected;
    };
    const Case cases[] = {
        {0, {74, 26, 0}}, {1, {35, 50, 15}}, {2, {25, 15, 60}}, {3, {20, 30, 50}},
    };
    for (const Case& c : cases) {
        Ptr<SkiSettings> settings(new SkiSettings("Hill", 3));
        settings->SetPreset(c.preset);
        EXPECT_EQ(Of(settings), c.expected) << c.preset;
        for (int32_t other = -1; other <= 4; ++other)
            EXPECT_EQ(settings->IsPreset(other), other == c.preset) << c.preset << " as " << other;
    }
    Ptr<SkiSettings> settings = Make({1, 2, 3}, "Hill", 3);
    settings->SetPreset(4);
    settings->SetPreset(-1);
    EXPECT_EQ(Of(settings), (Values{1, 2, 3}));
    // Without a preset of its own, a track's preset is an even share.
    Ptr<SkiSettings> other(new SkiSettings("Hill", 4));
    other->SetPreset(3);
    EXPECT_EQ(Of(other), (Values{33, 33, 34}));
    EXPECT_TRUE(other->IsPreset(3));
}

TEST(SkiSettings, ApplyTrackDefaultsEndsAtPresetZeroUnlessTheTrackLocksIt)
{
    FakeEnvironment environment(Config("", "<track id='1' name='Hill'><skipreset><sun carve='20' grip='30' "
                                           "speed='50' locked='1'/><ice carve='10' grip='10' speed='10'/>"
                                           "</skipreset></track><track id='2' name='Flat'/>"));
    struct Case {
        const char* track;
        int32_t weather;
        Values expected;
        bool locked;
    };
    const Case cases[] = {
        {"Flat", 3, {74, 26, 0}, false},
        {"Hill", 3, {20, 30, 50}, true},
        {"Hill", 2, {74, 26, 0}, false},
        {"Nowhere", 3, {74, 26, 0}, false},
    };
    for (const Case& c : cases) {
        Ptr<SkiSettings> settings(new SkiSettings(c.track, c.weather));
        settings->ApplyTrackDefaults();
        EXPECT_EQ(Of(settings), c.expected) << c.track << " " << c.weather;
        EXPECT_EQ(settings->IsLocked(), c.locked) << c.track << " " << c.weather;
    }
}

TEST(SkiSettings, ValidityAndMatching)
{
    struct Case {
        Values values;
        bool valid;
    };
    const Case cases[] = {
        {{0, 0, 0}, true},      {{74, 26, 0}, true},     {{50, 50, 1}, false},
        {{-1, 50, 50}, false},  {{100, 0, 0}, true},     {{2147483647, 2147483647, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.values)->IsValid(), c.valid) << c.values[0] << "," << c.values[1] << "," << c.values[2];
    Ptr<SkiSettings> settings = Make({74, 26, 0}, "Hill", 3);
    EXPECT_TRUE(settings->Matches("Hill", 3));
    EXPECT_FALSE(settings->Matches("Hill", 4));
    EXPECT_FALSE(settings->Matches("Hil", 3));
    settings->SetSpeed(1);
    EXPECT_FALSE(settings->Matches("Hill", 3));
}

TEST(SkiSettings, TextFormRoundTripsWithTagOne)
{
    Ptr<SkiSettings> settings = Make({35, 50, 15}, "Hill", 4);
    settings->SetLocked(true);
    const Ro3::String text = settings->ToText();
    ASSERT_FALSE(text.IsEmpty());
    EXPECT_FALSE(Ro3::Object::LoadFromString(text, 2));
    Ptr<Ro3::Object> loaded = Ro3::Object::LoadFromString(text, 1);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->GetType().IsExactly(SkiSettings::TYPE));
    Ptr<SkiSettings> copy(static_cast<SkiSettings*>(loaded.Get()));
    EXPECT_EQ(Of(copy), (Values{35, 50, 15}));
    EXPECT_EQ(copy->GetTrackName(), Ro3::String("Hill"));
    EXPECT_EQ(copy->GetWeatherId(), 4);
    EXPECT_TRUE(copy->IsLocked());
}

} // namespace SkiSettingsTestLocal
