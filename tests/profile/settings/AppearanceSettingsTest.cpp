#include "profile/settings/AppearanceSettings.h"

#include "app/system/SystemTestDouble.h"
#include "core/math/MwcRandom.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/Object.h"
#include "profile/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

namespace AppearanceSettingsTestLocal {

using Ro3::AppearanceSettings;
using Ro3::Ptr;
using Ro3::SkiSettings;
using Ro3::SkierAppearance;
using SettingsTest::Config;
using SettingsTest::FakeEnvironment;

constexpr float kFullTurn = 6.28318530717958647692f;

std::string Avatar(int dresses, int skis, int helmets, int defaultDress = -1)
{
    std::string text = "<avatar dressCount='" + std::to_string(dresses) + "' skiDesignCount='" +
                       std::to_string(skis) + "' helmetDesignCount='" + std::to_string(helmets) + "'";
    if (defaultDress >= 0)
        text += " defaultDress='" + std::to_string(defaultDress) + "'";
    return text + "/>";
}

struct Look {
    int32_t dress, ski, helmet, gender;
    float dressHue, glovesHue;
    bool operator==(const Look&) const = default;
};

Look LookOf(SkierAppearance& skier)
{
    return {skier.GetDressStyle(), skier.GetSkiStyle(), skier.GetHelmetStyle(), skier.GetGender(),
            skier.GetDressHue(), skier.GetGlovesHue()};
}

TEST(SkierAppearance, RandomizeDrawsEachValueFromTheCurrentSecond)
{
    FakeEnvironment environment(Config(Avatar(7, 5, 3)));
    environment.seconds = 1234567;
    Ptr<SkierAppearance> first(new SkierAppearance());
    first->Randomize();
    Ptr<SkierAppearance> second(new SkierAppearance());
    second->Randomize();
    EXPECT_EQ(LookOf(*first), LookOf(*second));

    const uint32_t r = Ro3::MwcRandom(1234567).Next();
    const float f = Ro3::MwcRandom(1234567).NextFloat();
    const float twice = Ro3::MwcRandom(2 * 1234567).NextFloat();
    EXPECT_EQ(first->GetDressStyle(), static_cast<int32_t>(r % 7));
    EXPECT_EQ(first->GetSkiStyle(), static_cast<int32_t>(r % 5));
    EXPECT_EQ(first->GetHelmetStyle(), static_cast<int32_t>(r % 3));
    EXPECT_FLOAT_EQ(first->GetDressHue(), f * kFullTurn);
    EXPECT_FLOAT_EQ(first->GetGlovesHue(), twice * kFullTurn);
    EXPECT_EQ(first->GetGender(), 1);

    environment.seconds = 1234568;
    second->Randomize();
    EXPECT_EQ(second->GetGender(), 0);
    EXPECT_NE(LookOf(*first), LookOf(*second));
}

TEST(SkierAppearance, RandomizeWearsTheDefaultDressAndSurvivesZeroCounts)
{
    FakeEnvironment withDefault(Config(Avatar(6, 2, 1, 4)));
    Ptr<SkierAppearance> skier(new SkierAppearance());
    for (int64_t second = 100; second < 110; ++second) {
        withDefault.seconds = second;
        skier->Randomize();
        EXPECT_EQ(skier->GetDressStyle(), 4);
        EXPECT_EQ(skier->GetHelmetStyle(), 0);
    }
    FakeEnvironment zero(Config(Avatar(0, -3, 0)));
    skier->Randomize();
    EXPECT_EQ(skier->GetDressStyle(), 0);
    EXPECT_EQ(skier->GetSkiStyle(), 0);
}

// The running game's clock for a new look stands at the second its
// "-lookseed" option gives, so that a run can show the same skier every time;
// without the option it is the calendar clock.
TEST(SkierAppearance, TheRunsLookSeedStandsInForTheClock)
{
    struct Case {
        const char* commandLine;
        int64_t seconds;
    } cases[] = {{"game.exe -lookseed 1234567 -skiplauncher 1", 1234567},
                 {"game.exe -res content/ -lookseed 2", 2},
                 {"game.exe -res content/", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        Ro3::CommandLineOptions options(c.commandLine);
        Ro3Test::TestSystem system;
        system.options = &options;
        Ro3::SetSystem(&system);
        const int64_t before = static_cast<int64_t>(std::time(nullptr));
        const int64_t seconds = Ro3::SettingsEnvironment::Get().GetCalendarSeconds();
        Ptr<SkierAppearance> drawn(new SkierAppearance());
        drawn->Randomize();
        const int64_t after = static_cast<int64_t>(std::time(nullptr));
        Ro3::SetSystem(nullptr);
        if (c.seconds < 0) {
            EXPECT_GE(seconds, before);
            EXPECT_LE(seconds, after);
            continue;
        }
        EXPECT_EQ(seconds, c.seconds);
        FakeEnvironment fixed;
        fixed.seconds = c.seconds;
        Ptr<SkierAppearance> expected(new SkierAppearance());
        expected->Randomize();
        EXPECT_EQ(LookOf(*drawn), LookOf(*expected));
    }
}

TEST(SkierAppearance, NewLookWearsNoAchievement)
{
    Ptr<SkierAppearance> skier(new SkierAppearance());
    EXPECT_EQ(skier->GetAchievementType(), -1);
    EXPECT_EQ(skier->GetAchievementId(), -1);
    EXPECT_EQ(skier->GetAchievementWeather(), -1);
    EXPECT_EQ(skier->GetAchievementLevel(), -1);
    EXPECT_STREQ(skier->GetType().GetName(), "SkierAppearance");
    const struct {
        const char* name;
        int32_t index;
    } attributes[] = {{"DressStyle", 0}, {"SkiStyle", 1}, {"DressHue", 2},     {"GlovesHue", 3},
                      {"Gender", 4},     {"HelmetStyle", 5}, {"AchievementType", 6}, {"AchievementId", 7},
                      {"AchievementWeather", 8}, {"AchievementLevel", 9}};
    for (const auto& attribute : attributes) {
        const Ro3::ClassAttributeDeclaration* declaration = SkierAppearance::TYPE.FindClassAttribute(attribute.name);
        ASSERT_NE(declaration, nullptr) << attribute.name;
        EXPECT_EQ(declaration->GetIndex(), attribute.index) << attribute.name;
    }
}

TEST(AppearanceSettings, EditionLimitsZeroTheDesignsOfWhichThereIsOne)
{
    struct Case {
        std::string avatar;
        int32_t dress, ski, helmet;
    };
    const Case cases[] = {
        {Avatar(4, 1, 3), 3, 0, 2},
        {Avatar(1, 4, 3), 0, 3, 2},
        {"<avatar dressCount='4' skiDesignCount='4'/>", 3, 3, 0},
        {Avatar(4, 4, 4), 3, 3, 2},
    };
    for (const Case& c : cases) {
        FakeEnvironment environment(Config(c.avatar));
        Ptr<AppearanceSettings> appearance(new AppearanceSettings());
        appearance->SetDressStyle(3);
        appearance->SetSkiStyle(3);
        appearance->SetHelmetStyle(2);
        appearance->ApplyEditionLimits();
        Ptr<SkierAppearance> skier = appearance->GetSkierAppearance();
        EXPECT_EQ(skier->GetDressStyle(), c.dress) << c.avatar;
        EXPECT_EQ(skier->GetSkiStyle(), c.ski) << c.avatar;
        EXPECT_EQ(skier->GetHelmetStyle(), c.helmet) << c.avatar;
    }
}

TEST(AppearanceSettings, GenderAndStylesGoToTheSkier)
{
    Ptr<AppearanceSettings> appearance(new AppearanceSettings());
    EXPECT_STREQ(appearance->GetType().GetName(), "AppearanceSettings");
    EXPECT_TRUE(appearance->GetType().IsDerived(Ro3::Appearance::TYPE));
    Ptr<SkierAppearance> skier = appearance->GetSkierAppearance();
    EXPECT_EQ(appearance->GetSkierAppearance().Get(), skier.Get());
    appearance->SetGender(1);
    appearance->SetDressHue(1.5f);
    appearance->SetGlovesHue(2.5f);
    EXPECT_EQ(skier->GetGender(), 1);
    EXPECT_EQ(appearance->GetGender(), 1);
    EXPECT_FLOAT_EQ(skier->GetDressHue(), 1.5f);
    EXPECT_FLOAT_EQ(skier->GetGlovesHue(), 2.5f);
    Ptr<SkierAppearance> other(new SkierAppearance());
    appearance->SetSkierAppearance(other);
    EXPECT_EQ(appearance->GetGender(), 0);
}

TEST(AppearanceSettings, SkiSettingsAreKeptPerTrackAndWeather)
{
    FakeEnvironment environment(Config(Avatar(2, 2, 2), "<track id='7' name='Hill'/><track id='8' name='Flat'/>"));
    Ptr<AppearanceSettings> appearance(new AppearanceSettings());
    Ptr<SkiSettings> hill = appearance->GetSkiSettings("Hill", 3);
    EXPECT_EQ(hill->GetCarve(), 74);
    EXPECT_EQ(hill->GetGrip(), 26);
    EXPECT_EQ(appearance->GetSkiSettings("Hill", 3).Get(), hill.Get());
    EXPECT_EQ(appearance->GetSkiSettingsById(7, 3).Get(), hill.Get());
    Ptr<SkiSettings> flat = appearance->GetSkiSettingsById(8, 4);
    EXPECT_EQ(flat->GetTrackName(), Ro3::String("Flat"));
    EXPECT_EQ(flat->GetWeatherId(), 4);
    EXPECT_EQ(appearance->GetSkiSettingsCount(), 2);
    appearance->SetSkiSettings(flat);
    EXPECT_EQ(appearance->GetSkiSettingsCount(), 1);
    EXPECT_NE(appearance->GetSkiSettings("Hill", 3).Get(), hill.Get());
    EXPECT_EQ(appearance->GetSkiSettingsCount(), 2);
}

TEST(AppearanceSettings, TextFormRoundTripsWithTagThree)
{
    FakeEnvironment environment(Config(Avatar(5, 5, 5)));
    Ptr<AppearanceSettings> appearance(new AppearanceSettings());
    appearance->SetDressStyle(4);
    appearance->SetHelmetStyle(2);
    appearance->SetGlovesHue(1.25f);
    appearance->SetGender(1);
    appearance->GetSkierAppearance()->SetAchievementId(17);
    Ptr<SkiSettings> settings = appearance->GetSkiSettings("Hill", 6);
    settings->SetPreset(2);
    const Ro3::String text = appearance->ToText();
    EXPECT_EQ(appearance->GetSerializedString(), text);
    EXPECT_FALSE(Ro3::Object::LoadFromString(text, 1));
    Ptr<Ro3::Object> loaded = Ro3::Object::LoadFromString(text, 3);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->GetType().IsExactly(AppearanceSettings::TYPE));
    Ptr<AppearanceSettings> copy(static_cast<AppearanceSettings*>(loaded.Get()));
    Ptr<SkierAppearance> skier = copy->GetSkierAppearance();
    EXPECT_EQ(skier->GetDressStyle(), 4);
    EXPECT_EQ(skier->GetHelmetStyle(), 2);
    EXPECT_FLOAT_EQ(skier->GetGlovesHue(), 1.25f);
    EXPECT_EQ(skier->GetGender(), 1);
    EXPECT_EQ(skier->GetAchievementId(), 17);
    ASSERT_EQ(copy->GetSkiSettingsCount(), 1);
    Ptr<SkiSettings> copied = copy->GetSkiSettings("Hill", 6);
    EXPECT_EQ(copied->GetCarve(), 25);
    EXPECT_EQ(copied->GetSpeed(), 60);
    EXPECT_EQ(copy->GetSkiSettingsCount(), 1);
    const struct {
        const char* name;
        int32_t index;
    } attributes[] = {{"Gender", 0}, {"SkierAppearance", 1}, {"SkiSettings", 2}};
    for (const auto& attribute : attributes) {
        const Ro3::ClassAttributeDeclaration* declaration =
            AppearanceSettings::TYPE.FindClassAttribute(attribute.name);
        ASSERT_NE(declaration, nullptr) << attribute.name;
        EXPECT_EQ(declaration->GetIndex(), attribute.index) << attribute.name;
    }
}

TEST(AppearanceSettings, RepairValuesResetsWhatIsOutOfRange)
{
    FakeEnvironment environment(Config(Avatar(3, 3, 3)));
    Ptr<AppearanceSettings> appearance(new AppearanceSettings());
    Ptr<SkierAppearance> skier = appearance->GetSkierAppearance();
    skier->SetDressStyle(3);
    skier->SetSkiStyle(-1);
    skier->SetHelmetStyle(2);
    skier->SetGender(5);
    skier->SetDressHue(std::numeric_limits<float>::quiet_NaN());
    skier->SetGlovesHue(7.0f);
    skier->SetAchievementLevel(-9);
    appearance->GetSkiSettings("Hill", 3);
    Ptr<SkiSettings> bad = appearance->GetSkiSettings("Hill", 4);
    bad->SetSpeed(90);
    appearance->GetSkiSettings("Hill", 6);
    EXPECT_EQ(appearance->RepairValues(), 7);
    EXPECT_EQ(skier->GetDressStyle(), 0);
    EXPECT_EQ(skier->GetSkiStyle(), 0);
    EXPECT_EQ(skier->GetHelmetStyle(), 2);
    EXPECT_EQ(skier->GetGender(), 0);
    EXPECT_EQ(skier->GetDressHue(), 0.0f);
    EXPECT_EQ(skier->GetGlovesHue(), 0.0f);
    EXPECT_EQ(skier->GetAchievementLevel(), -1);
    EXPECT_EQ(appearance->GetSkiSettingsCount(), 2);
    EXPECT_EQ(appearance->RepairValues(), 0);
}

} // namespace AppearanceSettingsTestLocal
