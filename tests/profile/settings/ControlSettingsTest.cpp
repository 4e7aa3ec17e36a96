#include "profile/settings/ControlSettings.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/Object.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace ControlSettingsTestLocal {

using Ro3::ControlSettings;
using Ro3::Ptr;

struct Action {
    int32_t index;
    const char* name;
    int32_t scanCode;
};

// The nine actions with the scan codes their default keys make: the arrow
// keys, space, backspace and the letters C, G and R.
const Action kActions[] = {
    {0, "key_left", 0xCB},   {1, "key_right", 0xCD}, {2, "key_accel", 0xC8},
    {3, "key_break", 0xD0},  {4, "key_jump", 0x39},  {5, "key_camera", 0x2E},
    {6, "key_ghost", 0x22},  {7, "key_rewind", 0x0E}, {8, "key_restart", 0x13},
};

TEST(ControlSettings, ActionsHaveTheirNamesAndDefaultKeys)
{
    Ptr<ControlSettings> controls(new ControlSettings());
    EXPECT_STREQ(controls->GetType().GetName(), "ControlSettings");
    EXPECT_TRUE(controls->GetType().IsDerived(Ro3::Controls::TYPE));
    ASSERT_EQ(controls->GetQuantity(0), 9);
    for (const Action& action : kActions) {
        EXPECT_STREQ(ControlSettings::GetActionName(action.index), action.name);
        EXPECT_EQ(controls->GetKey(action.index, 0), action.scanCode) << action.name;
        EXPECT_EQ(controls->GetDefaultKey(action.index, 0), action.scanCode) << action.name;
        EXPECT_EQ(controls->FindKey(action.scanCode, 0), action.index) << action.name;
    }
    EXPECT_EQ(ControlSettings::GetActionName(9), nullptr);
    EXPECT_EQ(ControlSettings::GetActionName(-1), nullptr);
    EXPECT_EQ(controls->GetDefaultKey(9, 0), -1);
    EXPECT_EQ(controls->GetDefaultKey(-1, 0), -1);
}

TEST(ControlSettings, SetDefaultsRestoresEveryPlayer)
{
    Ptr<ControlSettings> controls(new ControlSettings());
    controls->AddPlayers(1);
    controls->SetQuantity(3);
    controls->SetKey(0, 0x1E, 0);
    controls->SetDefaults(1);
    for (int32_t player = 0; player < 2; ++player) {
        ASSERT_EQ(controls->GetQuantity(player), 9);
        for (const Action& action : kActions)
            EXPECT_EQ(controls->GetKey(action.index, player), action.scanCode) << player << " " << action.name;
    }
}

TEST(ControlSettings, TextFormRoundTripsWithTagTwo)
{
    Ptr<ControlSettings> controls(new ControlSettings());
    controls->AddPlayers(1);
    controls->SetQuantity(9);
    controls->SetKey(4, 0x1D, 0);
    controls->SetKey(2, 0x11, 1);
    const Ro3::String text = controls->ToText();
    EXPECT_EQ(controls->GetSerializedString(), text);
    EXPECT_FALSE(Ro3::Object::LoadFromString(text, 3));
    Ptr<Ro3::Object> loaded = Ro3::Object::LoadFromString(text, 2);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->GetType().IsExactly(ControlSettings::TYPE));
    Ptr<ControlSettings> copy(static_cast<ControlSettings*>(loaded.Get()));
    ASSERT_EQ(copy->GetQuantity(1), 9);
    EXPECT_EQ(copy->GetKey(4, 0), 0x1D);
    EXPECT_EQ(copy->GetKey(2, 1), 0x11);
    EXPECT_EQ(copy->GetKey(0, 1), 0);
    EXPECT_EQ(copy->GetKey(0, 0), 0xCB);
    EXPECT_EQ(copy->GetQuantity(2), -1);
}

TEST(ControlSettings, KeysAndSystemAreClassAttributesOfTheBase)
{
    const Ro3::ClassAttributeDeclaration* keys = Ro3::Controls::TYPE.FindClassAttribute("ControlKeys");
    const Ro3::ClassAttributeDeclaration* system = Ro3::Controls::TYPE.FindClassAttribute("SystemId");
    ASSERT_NE(keys, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(keys->GetIndex(), 0);
    EXPECT_EQ(system->GetIndex(), 1);
    EXPECT_EQ(ControlSettings::TYPE.FindClassAttribute("ControlKeys"), keys);
}

TEST(ControlSettings, RepairKeysFitsBindingsFromOutside)
{
    Ptr<ControlSettings> controls(new ControlSettings());
    controls->AddPlayers(5);
    controls->SetQuantity(9);
    controls->SetKey(0, 999, 0);
    controls->SetKey(5, -7, 1);
    controls->SetKey(20, 0x10, 0);
    EXPECT_EQ(controls->RepairKeys(), 2 + 2);
    EXPECT_EQ(controls->GetQuantity(3), 9);
    EXPECT_EQ(controls->GetQuantity(4), -1);
    EXPECT_EQ(controls->GetKey(0, 0), 0xCB);
    EXPECT_EQ(controls->GetKey(5, 1), 0x2E);
    EXPECT_EQ(controls->RepairKeys(), 0);

    // A key of the second or third device kind (device * 256 + code) is a binding, not damage.
    controls->SetKey(1, 261, 0);
    controls->SetKey(2, Ro3::Controls::kMaxKeyCode, 0);
    controls->SetKey(3, Ro3::Controls::kMaxKeyCode + 1, 0);
    EXPECT_EQ(controls->RepairKeys(), 1);
    EXPECT_EQ(controls->GetKey(1, 0), 261);
    EXPECT_EQ(controls->GetKey(2, 0), Ro3::Controls::kMaxKeyCode);
    EXPECT_EQ(controls->GetKey(3, 0), controls->GetDefaultKey(3, 0));

    controls->SetQuantity(Ro3::Controls::kMaxKeys + 3);
    EXPECT_EQ(controls->RepairKeys(), 3 * 4);
    EXPECT_EQ(controls->GetQuantity(0), Ro3::Controls::kMaxKeys);
}

} // namespace ControlSettingsTestLocal
