/*
 * Checks the page on which the player binds keys: which button stands for which action, what
 * caption a button shows and how a newly pressed key becomes the binding. KeyPage loads a store
 * that makes game profiles, installs a key table under the test's control and opens the menu on
 * the page. Pressing a button opens the monolog dialog; the next menu update finds the held key,
 * stores it, closes the dialog and renews the caption.
 */
#include "game/StateMenuOptionsControl.h"

#include "app/application/KeyStateAccess.h"
#include "game/MenuMode.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Controls.h"
#include "profile/store/ProfileConfig.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace StateMenuOptionsControlTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='optionscontrol'><button id='key_left'/><button id='key_right'/>"
                         "<button id='key_accel'/><button id='key_break'/><button id='key_jump'/>"
                         "<button id='key_camera'/><button id='key_ghost'/><button id='key_rewind'/>"
                         "<button id='key_restart'/><p id='title'/><button id='back'/></dialog>"
                         "<dialog id='monolog'><p id='monolog_message'/></dialog>"
                         "<hud id='ad_menuback_skier'/><dialog id='background'/>"
                         "</gui>";

// Reports a key as held once its code is in the map, whatever number is stored with it. The code
// is device * 256 + key, the same form in which a binding is stored.
class HeldKeys : public KeyStateAccess {
public:
    float GetKeyState(int32_t device, int32_t key, double) override
    {
        return down.count(device * 256 + key) != 0 ? 1.0f : 0.0f;
    }
    void ApplyEventsUntil(double) override {}
    void DispatchMouseEvents() override {}
    void GetMousePosition(float& x, float& y) override { x = y = 0.0f; }
    void TakeMouseMovement(float& dx, float& dy) override { dx = dy = 0.0f; }
    std::map<int32_t, int> down;
};

// Makes a GameProfile for loaded and new profiles alike. Save reports success without writing, so
// a changed binding stays in memory.
class GameStore : public ProfileConfig {
public:
    explicit GameStore(ProfileHost* host) : ProfileConfig(host) {}
    bool Save() override { return true; }

protected:
    Profile* CreateProfile(TiXmlElement* element, const String& id) override
    {
        return new GameProfile(this, element, id);
    }
    Profile* CreateNewProfile(TiXmlElement* element, const String& id) override
    {
        return new GameProfile(this, element, id);
    }
};

// page is taken from the top state after GoToOptionsControl and is null if a different kind of
// state is there. Tests have to check it first, since Caption relies on it.
struct KeyPage {
    KeyPage() : scope(kGui), store(&host)
    {
        // Loaded and attached before the menu opens, so that a profile is active when the page
        // looks for its controls.
        store.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &store;
        // The pointer is kept so that a test can hold keys down after the table has been handed to
        // the system.
        keys = new HeldKeys();
        scope.system.SetKeyStateTable(keys);
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToOptionsControl();
        page = dynamic_cast<StateMenuOptionsControl*>(menu.GetTopState());
    }
    // scope is declared first and destroyed last, so the menu, the store and the key table are
    // detached from it before the members go.
    ~KeyPage()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        scope.system.SetKeyStateTable(nullptr);
    }
    std::wstring Caption(const char* id)
    {
        auto* text = dynamic_cast<GuiText*>(page->GetMainDialog()->FindElementById(id, false));
        return text != nullptr ? text->GetText() : L"<none>";
    }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    GameStore store;
    HeldKeys* keys = nullptr;
    MenuMode menu;
    StateMenuOptionsControl* page = nullptr;
};

TEST(StateMenuOptionsControl, TheNineButtonsNameTheirActionsInOrder)
{
    const char* const ids[] = {"key_left", "key_right", "key_accel", "key_break", "key_jump",
                               "key_camera", "key_ghost", "key_rewind", "key_restart"};
    // The array index is the action number, from 0 for key_left to 8 for key_restart.
    for (int32_t action = 0; action < 9; ++action)
        EXPECT_EQ(StateMenuOptionsControl::ActionOf(ids[action]), action) << ids[action];
    // The prefix key_ is not enough, and a number after it is not taken as an action.
    EXPECT_EQ(StateMenuOptionsControl::ActionOf("key_7"), -1);
    EXPECT_EQ(StateMenuOptionsControl::ActionOf("back"), -1);
}

TEST(StateMenuOptionsControl, AButtonShowsTheKeyBoundToItsActionAndANewBindingAtOnce)
{
    KeyPage page;
    ASSERT_NE(page.page, nullptr);
    ASSERT_TRUE(page.page->GetControls());
    EXPECT_EQ(page.page->GetKeyIndex(), 0);
    // Every caption is the key's name, as GetKeyText gives it; other elements keep their text.
    EXPECT_EQ(page.Caption("key_jump"), page.page->GetKeyText("key_jump"));
    // An element that stands for no action gets its own text back, so the title is not overwritten
    // by a key name.
    EXPECT_EQ(page.page->GetKeyText("title"), page.Caption("title"));
    // Rules out that the caption expected at the end was there from the start.
    EXPECT_NE(page.Caption("key_ghost"), L"Mouse 2");

    page.page->OnElementAction(page.page->GetMainDialog()->FindElementById("key_ghost", false));
    EXPECT_EQ(page.page->GetKeyIndex(), 6);
    ASSERT_NE(page.page->FindDialog("monolog"), nullptr);
    // The second mouse button (device 1, code 1).
    page.keys->down[256 + 1] = 1;
    // A single update is enough to pick up the held button and end the prompt.
    page.menu.Update(0.02);
    EXPECT_EQ(page.page->FindDialog("monolog"), nullptr);
    // Action 6 is key_ghost, and device 1 with code 1 gives 1 * 256 + 1 = 257.
    EXPECT_EQ(page.page->GetControls()->GetKey(6, 0), 257);
    EXPECT_EQ(page.Caption("key_ghost"), L"Mouse 2");
}

} // namespace StateMenuOptionsControlTestLocal
