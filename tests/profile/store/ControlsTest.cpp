#include "profile/store/Controls.h"

#include "profile/store/Appearance.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace ControlsTestLocal {

using Ro3::Controls;

TEST(Controls, ANewObjectHasOnePlayerWithoutKeys)
{
    Ro3::Ptr<Controls> controls(new Controls());
    LogCapture log;
    EXPECT_EQ(controls->GetQuantity(0), 0);
    EXPECT_EQ(controls->GetQuantity(1), -1);
    EXPECT_TRUE(log.Contains("Controls::GetQuantity(): player index out of bounds"));
    EXPECT_EQ(controls->GetKey(0, 0), -1);
    EXPECT_EQ(controls->GetSystemId(), 0);
    EXPECT_STREQ(controls->GetType().GetName(), "Ro3.Controls");
}

TEST(Controls, KeysStayWithinTheQuantity)
{
    Ro3::Ptr<Controls> controls(new Controls());
    controls->AddPlayers(1);
    controls->SetQuantity(9);
    EXPECT_EQ(controls->GetQuantity(0), 9);
    EXPECT_EQ(controls->GetQuantity(1), 9);
    EXPECT_EQ(controls->GetKey(8, 1), 0);
    LogCapture log;
    EXPECT_FALSE(controls->SetKey(9, 30, 0));
    EXPECT_TRUE(log.Contains("Controls[player]::GetQuantity(): key index out of bounds"));
    EXPECT_FALSE(controls->SetKey(0, 30, 2));
    EXPECT_TRUE(log.Contains("Controls::GetQuantity(): player index out of bounds"));
    EXPECT_EQ(controls->GetKey(0, 5), -1);
    EXPECT_TRUE(log.Contains("Controls::GetKey() player index out of bounds"));
    EXPECT_TRUE(controls->SetKey(3, 30, 0));
    EXPECT_TRUE(controls->SetKey(5, 30, 0));
    EXPECT_EQ(controls->FindKey(30, 0), 3);
    EXPECT_EQ(controls->FindKey(31, 0), -1);
    EXPECT_EQ(controls->FindKey(-1, 0), -1);
    EXPECT_EQ(controls->GetKey(-1, 0), -1);
    controls->SetQuantity(4);
    EXPECT_EQ(controls->FindKey(30, 0), 3);
    controls->SetQuantity(-2);
    EXPECT_EQ(controls->GetQuantity(0), 0);
}

TEST(Controls, BaseClassesHaveNoTextForm)
{
    Ro3::Ptr<Controls> controls(new Controls());
    Ro3::Ptr<Ro3::Appearance> appearance(new Ro3::Appearance());
    LogCapture log;
    EXPECT_TRUE(controls->GetSerializedString().IsEmpty());
    EXPECT_TRUE(appearance->GetSerializedString().IsEmpty());
    EXPECT_TRUE(log.Contains("Ro3Controls::GetSerializedString(): overwrite this function!"));
    EXPECT_TRUE(log.Contains("Ro3Appearance::GetSerializedString(): overwrite this function!"));
}

TEST(Controls, RandomAppearanceHasAGenderOfZeroOrOne)
{
    Ro3::Ptr<Ro3::Appearance> appearance(new Ro3::Appearance());
    appearance->SetGender(7);
    appearance->Randomize();
    EXPECT_TRUE(appearance->GetGender() == 0 || appearance->GetGender() == 1);
    EXPECT_STREQ(appearance->GetType().GetName(), "Ro3.Appearance");
}

} // namespace ControlsTestLocal
