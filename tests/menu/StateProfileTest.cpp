/*
 * Checks the profile dialog of the options menu and the player page behind it: stepping through
 * profiles, deleting one, the names and captions shown, and what happens to a changed appearance.
 * The fixture opens the menu over a store that counts its saves and an achievement manager that
 * records its calls, then goes to the options. Presses go to the top state's main dialog or to the
 * profile dialog beside it. Results are read from the store, the texts and the batches sent
 * through the protocol.
 */
#include "menu/StateProfile.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/MenuModeBase.h"
#include "menu/OptionsStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "modestates/NetworkStates.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StateProfileTestLocal {

using namespace Ro3;

// The options menu and the profile dialog are separate dialogs, shown together. That is why the
// fixture has one way to press in each of them.
const char* const kGui =
    "<gui>"
    "<dialog id='mainmenu'><button id='options'/></dialog>"
    "<dialog id='optionsmenu'><button id='player'/><button id='control'/><button id='back'/></dialog>"
    "<dialog id='profile'><p id='name'/><button id='profile_more'/><button id='profile_less'/>"
    "<button id='profile_add'/><button id='profile_edit'/><button id='profile_delete'/>"
    "<button id='profile_login'/></dialog>"
    "<dialog id='profile_short'><p id='name'/><button id='profile_more'/><button id='profile_less'/></dialog>"
    "<dialog id='profiledelete'><p id='profiledelete_title'/><button id='delete'/><button id='cancel'/></dialog>"
    "<dialog id='optionsplayer'><button id='male'/><button id='female'/><button id='random'/>"
    "<button id='back'/></dialog>"
    "<dialog id='background'/>"
    "</gui>";

// With known words the tests can compare whole texts. The "[profilename]" in the question is
// replaced by the name of the active profile.
const char* const kStrings = "<strings><group>"
                             "<string id='dialog_offline'>offline</string>"
                             "<string id='profile_profile_login'>Log in</string>"
                             "<string id='dialog_logout'>Log out</string>"
                             "<string id='message_delete'>Remove [profilename]?</string>"
                             "</group></strings>";

// Profiles of the game's class, so that appearances have their text form.
class GameStore : public ProfileConfig {
public:
    explicit GameStore(ProfileHost* host) : ProfileConfig(host) {}
    // Counts the call and reports success without writing a file, so the tests can tell whether a
    // save was asked for.
    bool Save() override
    {
        ++saves;
        return true;
    }
    int saves = 0;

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

// Records the dialogs it was asked to show the badge in, with the profile
// active at the time.
class RecordingAchievements : public AchievementManager {
public:
    explicit RecordingAchievements(ProfileConfig& store) : store(store) {}
    // An entry reads "dialog id:active profile", for example "profile:b". The active profile is
    // noted at the time of the call, so the list also shows that the switch came before the badge
    // was drawn.
    void ShowProfileAchievementImage(GuiDialog* dialog) override
    {
        shown.push_back(std::string(dialog != nullptr ? dialog->GetId().GetText() : "<null>") + ":" +
                        store.GetActiveProfileId().GetText());
    }
    // Held by reference, so the store has to outlive this object. In the fixture it is declared
    // earlier and therefore destroyed later.
    ProfileConfig& store;
    std::vector<std::string> shown;
};

// Opens the menu on the options page with the given profiles. The store and the achievement
// manager are handed to the application before the menu opens, since the profile dialog uses both
// as soon as it appears; the destructor closes the mode first and then takes them back.
struct ProfileMenu {
    explicit ProfileMenu(const char* profiles) : scope(kGui, kStrings), store(&host), achievements(store)
    {
        store.Load(ProfileTest::ParseDocument(profiles));
        scope.application.profileConfig = &store;
        scope.application.achievementManager = &achievements;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToOptions();
    }
    ~ProfileMenu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        scope.application.achievementManager = nullptr;
    }
    // The options menu and the player page both pass this cast, so the tests can reach the profile
    // dialog from one and the appearance object from the other.
    Menu::StateProfile* Page() { return dynamic_cast<Menu::StateProfile*>(menu.GetTopState()); }
    ModeStateBase* Top() { return dynamic_cast<ModeStateBase*>(menu.GetTopState()); }
    // Finds the element in the given dialog but sends the action to the top state, which handles
    // the presses of its further dialogs too. A disabled button does not stop the action here.
    void PressIn(GuiDialog* dialog, const char* id)
    {
        ASSERT_NE(dialog, nullptr) << id;
        GuiElement* element = dialog->FindElementById(id, false);
        ASSERT_NE(element, nullptr) << id;
        Top()->OnElementAction(element);
    }
    void PressProfile(const char* id) { PressIn(Page()->GetProfileDialog(), id); }
    void Press(const char* id) { PressIn(Top()->GetMainDialog(), id); }
    std::string Active() { return store.GetActiveProfileId().GetText(); }
    std::wstring ShownName()
    {
        auto* text = dynamic_cast<GuiText*>(Page()->GetProfileDialog()->FindElementById("name", false));
        return text != nullptr ? text->GetText() : L"<none>";
    }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    GameStore store;
    MenuModeBase menu;
    RecordingAchievements achievements;
};

// The active profile stands in the middle, so a step either way and the choice after a deletion
// lead to different profiles.
const char* const kThree = "<profiles active='b'><profile id='a'/><profile id='b'/><profile id='c'/></profiles>";

// From "c", the last one, "profile_more" goes round to "a"; from "a", the first one,
// "profile_less" goes round to "c". The other rows are plain steps to a neighbour.
TEST(StateProfile, MoreAndLessStepThroughTheProfilesAndWrapAtBothEnds)
{
    struct Case {
        const char* active;
        const char* button;
        const char* after;
    };
    const Case cases[] = {
        {"b", "profile_more", "c"}, {"b", "profile_less", "a"}, {"c", "profile_more", "a"},
        {"a", "profile_less", "c"}, {"a", "profile_more", "b"},
    };
    for (const Case& c : cases) {
        // The joined text is a temporary that lives until the end of this statement, long enough
        // for the constructor to parse it.
        ProfileMenu page((std::string("<profiles active='") + c.active +
                          "'><profile id='a'/><profile id='b'/><profile id='c'/></profiles>")
                             .c_str());
        ASSERT_NE(page.Page(), nullptr);
        ASSERT_NE(page.Page()->GetProfileDialog(), nullptr);
        EXPECT_EQ(page.Page()->GetProfileDialog()->GetId(), String("profile"));
        page.PressProfile(c.button);
        EXPECT_EQ(page.Active(), c.after) << c.active << " " << c.button;
        // The dialog names the new profile (its id without a nickname), offline.
        const std::wstring expected = std::wstring(c.after, c.after + 1) + L" (offline)";
        EXPECT_EQ(page.ShownName(), expected);
    }
}

TEST(StateProfile, TheProfileDialogShowsTheBadgeWhenItOpensAndForEachNewProfile)
{
    ProfileMenu page(kThree);
    // Opening the options has already shown the badge once, for the active profile.
    EXPECT_EQ(page.achievements.shown, (std::vector<std::string>{"profile:b"}));
    page.PressProfile("profile_more");
    page.PressProfile("profile_more");
    // The two presses go from "b" to "c" and round the end to "a", and each adds one entry.
    EXPECT_EQ(page.achievements.shown, (std::vector<std::string>{"profile:b", "profile:c", "profile:a"}));
}

TEST(StateProfile, DeletingAsksFirstAndRemovesTheActiveProfileAfterSwitchingAway)
{
    ProfileMenu page("<profiles active='a'><profile id='a'/><profile id='b'/><profile id='c'/></profiles>");
    // The button opens a question as a further dialog and deletes nothing yet. The same steps are
    // run twice, first to refuse and then to agree.
    page.PressProfile("profile_delete");
    GuiDialog* box = page.Top()->FindDialog("profiledelete");
    ASSERT_NE(box, nullptr);
    // "cancel" closes the question and keeps every profile.
    page.PressIn(box, "cancel");
    EXPECT_EQ(page.Top()->FindDialog("profiledelete"), nullptr);
    EXPECT_EQ(page.store.GetProfileCount(), 3);

    page.PressProfile("profile_delete");
    box = page.Top()->FindDialog("profiledelete");
    ASSERT_NE(box, nullptr);
    page.PressIn(box, "delete");
    // Profile 0 was the active one: profile 1 takes over before profile 0 goes.
    EXPECT_EQ(page.store.GetProfileCount(), 2);
    EXPECT_EQ(page.store.FindProfile("a"), nullptr);
    EXPECT_EQ(page.Active(), "b");
    // At least one save is asked for; how many the deletion needs is left open.
    EXPECT_GE(page.store.saves, 1);
}

// The deleted "b" stands at index 1. Its place is taken by the profile at index 0 and not by its
// neighbour "c", which has to be still there afterwards.
TEST(StateProfile, DeletingAnotherThanTheFirstProfileMakesTheFirstActive)
{
    ProfileMenu page(kThree);
    page.PressProfile("profile_delete");
    page.PressIn(page.Top()->FindDialog("profiledelete"), "delete");
    EXPECT_EQ(page.store.FindProfile("b"), nullptr);
    EXPECT_EQ(page.Active(), "a");
    EXPECT_NE(page.store.FindProfile("c"), nullptr);
}

// Looks at both guards: the buttons are disabled, and the deletion itself is refused when it is
// asked for all the same.
TEST(StateProfile, TheOnlyProfileIsNeverDeletedAndItsButtonsAreOff)
{
    ProfileMenu page("<profiles active='a'><profile id='a'/></profiles>");
    auto* more = dynamic_cast<GuiButton*>(page.Page()->GetProfileDialog()->FindElementById("profile_more", false));
    auto* remove = dynamic_cast<GuiButton*>(page.Page()->GetProfileDialog()->FindElementById("profile_delete", false));
    ASSERT_NE(more, nullptr);
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(more->IsDisabled());
    EXPECT_TRUE(remove->IsDisabled());
    // Not logged in: no account data to edit.
    auto* edit = dynamic_cast<GuiButton*>(page.Page()->GetProfileDialog()->FindElementById("profile_edit", false));
    EXPECT_TRUE(edit->IsDisabled());

    // The action reaches the handler although the button is disabled. The question opens and
    // closes as usual, but the last profile stays and remains active.
    page.PressProfile("profile_delete");
    page.PressIn(page.Top()->FindDialog("profiledelete"), "delete");
    EXPECT_EQ(page.store.GetProfileCount(), 1);
    EXPECT_EQ(page.Active(), "a");
    EXPECT_EQ(page.Top()->FindDialog("profiledelete"), nullptr);
}

TEST(StateProfile, TheDeleteQuestionNamesTheProfile)
{
    ProfileMenu page(kThree);
    // With a nickname set, the question uses it in place of the id, so "Remove [profilename]?"
    // becomes "Remove Anna?".
    page.store.FindProfile("b")->SetNickname(L"Anna");
    page.PressProfile("profile_delete");
    GuiDialog* box = page.Top()->FindDialog("profiledelete");
    ASSERT_NE(box, nullptr);
    auto* title = dynamic_cast<GuiText*>(box->FindElementById("profiledelete_title", false));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), L"Remove Anna?");
}

TEST(StateProfile, ANicknameWithMarkupCharactersIsShownAsTyped)
{
    // The name is the player's own text: neither the profile line nor the
    // delete question reads markup in it, not even when laid out again.
    const std::wstring typed = L"<b>Bob</b> <e>&</e><br/>x";
    ProfileMenu page(kThree);
    // The nickname goes to a profile that is not active yet, so the step to "c" below is what
    // brings it into the dialog.
    page.store.FindProfile("c")->SetNickname(typed);
    page.PressProfile("profile_more");
    ASSERT_EQ(page.Active(), "c");
    auto* name = dynamic_cast<GuiText*>(page.Page()->GetProfileDialog()->FindElementById("name", false));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), typed + L" (offline)");
    // Scaling makes the text lay itself out again. If it had kept the name as markup, the tags
    // would be gone from the text after this call.
    name->ScaleWidth(1.0f);
    EXPECT_EQ(name->GetText(), typed + L" (offline)");

    page.PressProfile("profile_delete");
    GuiDialog* box = page.Top()->FindDialog("profiledelete");
    ASSERT_NE(box, nullptr);
    auto* title = dynamic_cast<GuiText*>(box->FindElementById("profiledelete_title", false));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), L"Remove " + typed + L"?");
    title->ScaleWidth(1.0f);
    EXPECT_EQ(title->GetText(), L"Remove " + typed + L"?");
}

TEST(StateProfile, AChangedAppearanceIsStoredOnBackAndUploadedOnlyWhenLoggedIn)
{
    // Both rounds make the same change and must store it. They differ after "back": offline the
    // options menu returns at once, online an upload comes in between.
    for (const bool loggedIn : {false, true}) {
        ProfileMenu page("<profiles active='a'><profile id='a'/></profiles>");
        page.scope.protocol->SetLoggedIn(loggedIn);
        Profile* player = page.store.GetActiveProfile();
        // Called for its effect, as the result is not used. It has to come before the online form
        // is noted, so that a change made by this call is not taken for one made by the page.
        player->GetStoredAppearance();
        const String before = player->GetOnlineAppearance();
        page.Press("player");
        ASSERT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateOptionsPlayer");
        // The test does not fix the gender to start with. It presses the button for the other one:
        // from 0 it chooses "female" and expects 1, otherwise "male" and 0.
        const int32_t gender = page.Page()->GetAppearanceObject()->GetGender();
        page.Press(gender == 0 ? "female" : "male");
        // Noted after the change and before leaving, so that one more batch further down can be
        // put down to "back".
        const size_t sentBefore = page.scope.protocol->sent.size();
        page.Press("back");

        EXPECT_NE(player->GetOnlineAppearance(), before) << loggedIn;
        Ptr<Appearance> stored = player->GetStoredAppearance();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->GetGender(), gender == 0 ? 1 : 0);
        if (!loggedIn) {
            EXPECT_EQ(page.scope.protocol->sent.size(), sentBefore);
            EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateOptions");
            continue;
        }
        // The upload runs first; the options menu follows when it is done.
        ASSERT_EQ(page.scope.protocol->sent.size(), sentBefore + 1);
        // The newest batch stands last in the list, and its first command has to be the one that
        // sets a property.
        CommandBatch* batch = page.scope.protocol->sent.back().get();
        EXPECT_STREQ(batch->GetCommand(0)->GetName().GetText(), "setproperty");
        ModeState* upload = page.menu.GetSetProperty();
        EXPECT_EQ(page.menu.GetTopState(), upload);
        // The upload state stays on top until the server's reply comes in. This plays that reply,
        // after which the options menu follows.
        page.scope.Answer(page.menu, upload, "setproperty;0\n");
        EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateOptions");
    }
}

// Opens the player page and leaves it without a change. Being logged in matters here, because a
// needless upload would then show up among the sent batches.
TEST(StateProfile, AnUnchangedAppearanceIsNeitherStoredNorSent)
{
    ProfileMenu page("<profiles active='a'><profile id='a'/></profiles>");
    page.scope.protocol->SetLoggedIn(true);
    Profile* player = page.store.GetActiveProfile();
    player->GetStoredAppearance();
    const String before = player->GetOnlineAppearance();
    // Taken after the menu has opened, so saves made while opening do not count against the page.
    const int saves = page.store.saves;
    page.Press("player");
    page.Press("back");
    EXPECT_EQ(player->GetOnlineAppearance(), before);
    EXPECT_EQ(page.store.saves, saves);
    EXPECT_TRUE(page.scope.protocol->sent.empty());
    EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateOptions");
}

// The login button's caption says what it does: a player logged in logs out
// with it (its caption read "Log in" all the same).
TEST(StateProfile, TheLoginButtonSaysLogOutForAPlayerLoggedIn)
{
    for (const bool loggedIn : {false, true}) {
        // The active profile is the second one and both have nicknames, so the caption is tested
        // for a player who has an account name.
        ProfileMenu page("<profiles active='b'><profile id='a'><player nickname='ann'/></profile>"
                         "<profile id='b'><player nickname='bob'/></profile></profiles>");
        page.scope.protocol->SetLoggedIn(loggedIn);
        // As the login's answer or the page's opening has it redrawn.
        page.Page()->UpdateProfileButtons();
        // The button is also a text, so its caption can be read through this cast.
        auto* button = dynamic_cast<GuiText*>(page.Page()->GetProfileDialog()->FindElementById("profile_login", false));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetText(), loggedIn ? L"Log out" : L"Log in") << loggedIn;
    }
}

} // namespace StateProfileTestLocal
