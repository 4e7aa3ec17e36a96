#include "menu/LoginStates.h"

#include "gui/text/GuiText.h"
#include "gui/widgets/GuiInput.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include "menu/StateNickname.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace LoginStatesTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<color id='valid' rgb='00FF00FF'/><color id='invalid' rgb='FF0000FF'/>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='login'><input id='nickname' size='20' minsize='3'/>"
                         "<input id='password' type='password' size='20'/>"
                         "<button id='next'/><button id='back'/><button id='okay'/><button id='forgotten'/></dialog>"
                         "<dialog id='messagebox'><p id='messagebox_message'/><button id='okay'/></dialog>"
                         "<dialog id='ad_messagebox'><p id='ad_messagebox_message'/><button id='okay'/></dialog>"
                         "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/>"
                         "<button id='retry'/><button id='okay'/></dialog>"
                         "<dialog id='nickname'><input id='nickname_value' size='20' minsize='3'/>"
                         "<p id='nickname_value_size'/><button id='next'/><button id='back'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";
const char* const kStrings = R"(<strings><group>
  <s id="message_bad_nickname">Too short.</s>
  <s id="message_network_error">Network error.</s>
  <s id="message_network_disconnected">Disconnected.</s>
  <s id="ERROR_WRONGPASSWORD">The password is wrong.</s>
</group></strings>)";

// A menu over the test system with a profile store of the profiles given.
struct LoginMenu {
    explicit LoginMenu(const char* profilesXml) : scope(kGui, kStrings), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument(profilesXml));
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~LoginMenu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    std::string Top() const
    {
        StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    Menu::StateLogin* Login() { return dynamic_cast<Menu::StateLogin*>(menu.GetLogin()); }
    Menu::StateLoginSend* Send() { return dynamic_cast<Menu::StateLoginSend*>(menu.GetLoginSend()); }
    // Types the two fields of the login form and presses the button.
    void Type(const std::wstring& nickname, const std::wstring& password)
    {
        GuiDialog* dialog = Login()->GetMainDialog();
        ASSERT_NE(dialog, nullptr);
        dynamic_cast<GuiInput*>(dialog->FindElementById("nickname", false))->SetText(nickname, false);
        dynamic_cast<GuiInput*>(dialog->FindElementById("password", false))->SetText(password, false);
    }
    void Press(ModeStateBase* state, const char* dialogId, const char* id)
    {
        GuiDialog* dialog = state->GetDialogStack()->FindDialog(dialogId);
        ASSERT_NE(dialog, nullptr) << dialogId;
        GuiElement* element = dialog->FindElementById(id, false);
        ASSERT_NE(element, nullptr) << id;
        state->OnElementAction(element);
    }
    std::vector<std::string> Ids()
    {
        std::vector<std::string> ids;
        for (int32_t i = 0; i < profiles.GetProfileCount(); ++i)
            ids.push_back(profiles.GetProfile(i)->GetId().GetText());
        return ids;
    }
    std::string ActiveId() { return profiles.GetActiveProfileId().GetText(); }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    MenuModeBase menu;
};

// The text the box shows.
std::wstring MessageOf(GuiDialog* box)
{
    auto* text = dynamic_cast<GuiText*>(box != nullptr ? box->FindElementById("messagebox_message", false) : nullptr);
    return text != nullptr ? text->GetText() : L"<no message element>";
}

const char* const kTwoProfiles = "<profiles active='Player1'><profile id='Player1'/><profile id='Bob'/></profiles>";

TEST(LoginStates, ANicknameShorterThanThreeCharactersOpensTheBoxAndSendsNothing)
{
    for (const std::wstring& nickname : {std::wstring(), std::wstring(L"ab")}) {
        LoginMenu menu(kTwoProfiles);
        menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
        ASSERT_EQ(menu.Top(), "Ro3.Menu::StateLogin");
        menu.Type(nickname, L"secret");
        menu.Press(menu.Login(), "login", "next");
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StateLogin");
        EXPECT_EQ(menu.scope.protocol->flushes, 0);
        EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Player1", "Bob"}));
        GuiStack* stack = menu.Login()->GetDialogStack();
        ASSERT_NE(stack->FindDialog("messagebox"), nullptr);
        EXPECT_EQ(MessageOf(stack->FindDialog("messagebox")), L"Too short.");

        // The form's own "okay" does nothing; the box's closes the box.
        menu.Press(menu.Login(), "login", "okay");
        EXPECT_NE(stack->FindDialog("messagebox"), nullptr);
        menu.Press(menu.Login(), "messagebox", "okay");
        EXPECT_EQ(stack->FindDialog("messagebox"), nullptr);
        EXPECT_NE(stack->FindDialog("login"), nullptr);
    }
}

TEST(LoginStates, TheNicknameOfAnExistingProfileSelectsItAndStoresOnlyTheEncryptedPassword)
{
    LoginMenu menu(kTwoProfiles);
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Bob", L"hunter22");
    menu.Press(menu.Login(), "login", "next");

    EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Player1", "Bob"}));
    EXPECT_EQ(menu.ActiveId(), "Bob");
    const String stored = menu.profiles.FindProfile("Bob")->GetPassword();
    EXPECT_FALSE(stored.IsEmpty());
    EXPECT_EQ(std::string(stored.GetText()).find("hunter22"), std::string::npos);
    EXPECT_EQ(stored, menu.scope.application.EncryptText(L"hunter22"));
    // Over the game's protocol only the property check goes out.
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateLoginSend");
    ASSERT_EQ(menu.scope.protocol->flushes, 1);
    CommandBatch* batch = menu.scope.protocol->sent.back().get();
    ASSERT_EQ(batch->GetCount(), 1);
    EXPECT_STREQ(batch->GetCommand(0)->GetName().GetText(), "getproperty");
}

TEST(LoginStates, ANewNicknameMakesOneProfileWhichCancelRemovesAgain)
{
    LoginMenu menu(kTwoProfiles);
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Newbie", L"pw");
    menu.Press(menu.Login(), "login", "next");
    EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Player1", "Bob", "Newbie"}));
    EXPECT_EQ(menu.ActiveId(), "Newbie");
    EXPECT_EQ(menu.profiles.FindProfile("Newbie")->GetNickname(), L"Newbie");
    ASSERT_TRUE(menu.Send()->GetRemoveProfileOnCancel());

    menu.Send()->Cancel();
    EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Player1", "Bob"}));
    EXPECT_EQ(menu.ActiveId(), "Player1");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateLogin");
    // The form comes back with the same targets.
    EXPECT_EQ(menu.Login()->GetNextState(), menu.menu.GetMain());
    EXPECT_EQ(menu.Login()->GetBackState(), menu.menu.GetMain());
}

// A finished login over the game's protocol: the profile is registered, a
// default profile 0 goes, and the profile takes the id of its nickname.
TEST(LoginStates, ASuccessfulLoginRegistersDropsTheDefaultProfileAndRenames)
{
    LoginMenu menu("<profiles active='Player1'><profile id='Player1'/><profile id='odd'/></profiles>");
    menu.profiles.FindProfile("odd")->SetNickname(L"Carol");
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Carol", L"pw");
    menu.Press(menu.Login(), "login", "next");
    ASSERT_EQ(menu.ActiveId(), "odd");
    EXPECT_FALSE(menu.Send()->IsErrorShown());
    menu.scope.Answer(menu.menu, menu.Send(), "getproperty;0;(country,49)\n");
    EXPECT_FALSE(menu.Send()->IsErrorShown());
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
    EXPECT_EQ(menu.Ids(), std::vector<std::string>{"Carol"});
    EXPECT_EQ(menu.ActiveId(), "Carol");
    Profile* profile = menu.profiles.FindProfile("Carol");
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->IsRegistered());
    EXPECT_TRUE(profile->IsLoginOk());
    EXPECT_TRUE(menu.scope.protocol->IsLoggedIn());
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
}

// The first login drops the default profile; what was raced in it before
// stays with the player: runs and saved races where the player has none.
TEST(LoginStates, TheFirstLoginKeepsTheDefaultProfilesRunsAndGhostsForThePlayer)
{
    const char* const kRaced = "<profiles active='Player1'><profile id='Player1'>"
                               "<trainingraces><trainingrace track='demo' weather='3' racedata='TRAINED'/>"
                               "<trainingrace track='demo' weather='1' racedata='TRAINED-1'/></trainingraces>"
                               "<races><racegroup track='demo' weather='3'><race id='fast' racedata='SAVED'/>"
                               "</racegroup></races></profile>%s</profiles>";
    struct Case {
        const char* others;  // the profiles besides the default one
        const wchar_t* nickname;
        const char* expectedRun3;  // the player's run on demo, weather 3, after the login
    };
    const Case cases[] = {
        {"", L"Dana", "TRAINED"},
        {"<profile id='Dana'><player nickname='Dana'/><trainingraces>"
         "<trainingrace track='demo' weather='3' racedata='OWN'/></trainingraces></profile>",
         L"Dana", "OWN"},
    };
    for (const Case& c : cases) {
        char xml[1024];
        std::snprintf(xml, sizeof xml, kRaced, c.others);
        LoginMenu menu(xml);
        menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
        menu.Type(c.nickname, L"pw");
        menu.Press(menu.Login(), "login", "next");
        menu.scope.Answer(menu.menu, menu.Send(), "getproperty;0\n");
        ASSERT_FALSE(menu.Send()->IsErrorShown()) << c.others;
        // The default profile went, as always.
        EXPECT_EQ(menu.Ids(), std::vector<std::string>{"Dana"}) << c.others;
        Profile* player = menu.profiles.FindProfile("Dana");
        ASSERT_NE(player, nullptr);
        String run;
        EXPECT_TRUE(player->GetTrainingRace("demo", 3, run)) << c.others;
        EXPECT_STREQ(run.GetText(), c.expectedRun3) << c.others;
        EXPECT_TRUE(player->GetTrainingRace("demo", 1, run)) << c.others;
        EXPECT_STREQ(run.GetText(), "TRAINED-1") << c.others;
        std::vector<String> data;
        std::vector<String> ids;
        ASSERT_TRUE(player->GetRaces("demo", 3, data, ids)) << c.others;
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_STREQ(ids[0].GetText(), "fast");
        EXPECT_STREQ(data[0].GetText(), "SAVED");
        // The training ghost is the player's own, not the removed profile's.
        EXPECT_EQ(player->GetGhostProfileIndex(), 0) << c.others;
    }
}

// A login that fails removes nothing and takes nothing over.
TEST(LoginStates, AFailedFirstLoginLeavesTheDefaultProfilesRunsWhereTheyAre)
{
    LoginMenu menu("<profiles active='Player1'><profile id='Player1'><trainingraces>"
                   "<trainingrace track='demo' weather='3' racedata='TRAINED'/></trainingraces></profile></profiles>");
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Dana", L"pw");
    menu.Press(menu.Login(), "login", "next");
    menu.scope.Answer(menu.menu, menu.Send(), "getproperty;5;ERROR_WRONGPASSWORD\n");
    ASSERT_TRUE(menu.Send()->IsErrorShown());
    EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Player1", "Dana"}));
    String run;
    EXPECT_TRUE(menu.profiles.FindProfile("Player1")->GetTrainingRace("demo", 3, run));
    EXPECT_FALSE(menu.profiles.FindProfile("Dana")->GetTrainingRace("demo", 3, run));
}

// Dropping the default profile must not hand the login to another profile.
TEST(LoginStates, AfterASuccessfulLoginThePlayersProfileStaysActive)
{
    LoginMenu menu("<profiles active='Player1'><profile id='Player1'/><profile id='Zed'/><profile id='Bob'/></profiles>");
    menu.profiles.FindProfile("Zed")->SetNickname(L"Zed");
    menu.profiles.FindProfile("Bob")->SetNickname(L"Bob");
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Bob", L"pw");
    menu.Press(menu.Login(), "login", "next");
    menu.scope.Answer(menu.menu, menu.Send(), "getproperty;0\n");
    EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Zed", "Bob"}));
    EXPECT_EQ(menu.ActiveId(), "Bob");
    EXPECT_TRUE(menu.profiles.FindProfile("Bob")->IsRegistered());
    EXPECT_FALSE(menu.profiles.FindProfile("Zed")->IsRegistered());
}

TEST(LoginStates, AFailedLoginLeavesTheProfileUnregisteredAndOkayGoesToTheCancelState)
{
    LoginMenu menu(kTwoProfiles);
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Bob", L"wrong");
    menu.Press(menu.Login(), "login", "next");
    menu.scope.Answer(menu.menu, menu.Send(), "getproperty;5;ERROR_WRONGPASSWORD\n");
    // The server's code word shows as the player's text.
    GuiDialog* box = menu.Send()->GetDialogStack()->FindDialog("networkbox");
    ASSERT_NE(box, nullptr);
    auto* message = dynamic_cast<GuiText*>(box->FindElementById("networkbox_message", false));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetText(), L"The password is wrong.");

    Profile* profile = menu.profiles.FindProfile("Bob");
    EXPECT_FALSE(profile->IsRegistered());
    EXPECT_FALSE(profile->IsLoginOk());
    EXPECT_FALSE(menu.scope.protocol->IsLoggedIn());
    EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Player1", "Bob"}));
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateLoginSend");
    menu.Press(menu.Send(), "networkbox", "okay");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
}

// Answers the session cannot hand on as read: its own login line unreadable
// (the batch comes back with no error code and no command answered), a line
// for another command, an error code that is no number. None is a login: the
// connection error shows and the profile is marked neither registered nor
// logged in.
TEST(LoginStates, AnAnswerThatCannotBeReadIsNoLoginAndShowsTheConnectionError)
{
    struct Case {
        const char* answer; // null: the batch comes back unread
        bool networkErrorText;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"authorize;0\n", false}, Case{"getproperty;x\n", false}}) {
        const std::string name = c.answer != nullptr ? c.answer : "<unread>";
        LoginMenu menu(kTwoProfiles);
        menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
        menu.Type(L"Bob", L"pw");
        menu.Press(menu.Login(), "login", "next");
        if (c.answer != nullptr) {
            menu.scope.Answer(menu.menu, menu.Send(), c.answer);
        } else {
            SessionEvent event(menu.scope.protocol->sent.back().get(), &menu.menu, menu.Send());
            menu.menu.HandleEvent(&event);
        }
        Profile* profile = menu.profiles.FindProfile("Bob");
        EXPECT_FALSE(profile->IsRegistered()) << name;
        EXPECT_FALSE(profile->IsLoginOk()) << name;
        EXPECT_FALSE(menu.scope.protocol->IsLoggedIn()) << name;
        EXPECT_FALSE(menu.Send()->IsAnswered()) << name;
        EXPECT_TRUE(menu.Send()->IsErrorShown()) << name;
        ASSERT_EQ(menu.Top(), "Ro3.Menu::StateLoginSend") << name;
        GuiDialog* box = menu.Send()->GetDialogStack()->FindDialog("networkbox");
        ASSERT_NE(box, nullptr) << name;
        if (c.networkErrorText) {
            auto* text = dynamic_cast<GuiText*>(box->FindElementById("networkbox_message", false));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetText(), L"Network error.") << name;
        }
        // "okay" leads back to where the form was entered from, not on.
        menu.Press(menu.Send(), "networkbox", "okay");
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain") << name;
        EXPECT_FALSE(profile->IsRegistered()) << name;
    }
}

// A server that never answers: at the time limit the box offers a retry
// (this GUI has no retry box, so the network box asks), and the retried
// login, once answered, leads where the form was meant to go.
TEST(LoginStates, ALoginWithoutAnAnswerInTimeOffersARetryThatStillLogsIn)
{
    LoginMenu menu(kTwoProfiles);
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Bob", L"pw");
    menu.Press(menu.Login(), "login", "next");
    ASSERT_EQ(menu.scope.protocol->flushes, 1);
    for (double waited = 0.0; waited < menu.Send()->GetAnswerTimeLimit() + 0.5; waited += 0.25)
        menu.menu.Update(0.25);
    EXPECT_TRUE(menu.Send()->IsTimedOut());
    EXPECT_EQ(menu.scope.protocol->cancels, 1);
    EXPECT_FALSE(menu.profiles.FindProfile("Bob")->IsLoginOk());
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateLoginSend");
    ASSERT_NE(menu.Send()->GetDialogStack()->FindDialog("networkbox"), nullptr);

    menu.Press(menu.Send(), "networkbox", "retry");
    ASSERT_EQ(menu.scope.protocol->flushes, 2);
    menu.scope.Answer(menu.menu, menu.Send(), "getproperty;0\n");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
    EXPECT_TRUE(menu.profiles.FindProfile("Bob")->IsRegistered());
    EXPECT_TRUE(menu.profiles.FindProfile("Bob")->IsLoginOk());
}

TEST(LoginStates, SessionErrorsForAnotherNicknameGoToTheNicknamePageOthersShowTheError)
{
    struct Case {
        int32_t code;
        bool nicknamePage;
    };
    for (const Case& c : {Case{47, true}, Case{48, true}, Case{46, false}, Case{5, false}}) {
        LoginMenu menu(kTwoProfiles);
        menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
        menu.Type(L"Bob", L"pw");
        menu.Press(menu.Login(), "login", "next");
        menu.scope.Answer(menu.menu, menu.Send(), "getproperty;0\n", c.code);
        EXPECT_EQ(menu.Top(), c.nicknamePage ? "Ro3.Menu::StateNickname" : "Ro3.Menu::StateLoginSend") << c.code;
        // Either way the login has not succeeded.
        EXPECT_FALSE(menu.profiles.FindProfile("Bob")->IsRegistered()) << c.code;
    }
}

// The nickname page: a new nickname logs in again; "back" drops the profile
// the attempt made.
TEST(LoginStates, TheNicknamePageLogsInAgainOrDropsTheNewProfile)
{
    for (const bool again : {true, false}) {
        LoginMenu menu(kTwoProfiles);
        menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
        menu.Type(L"Newbie", L"pw");
        menu.Press(menu.Login(), "login", "next");
        menu.scope.Answer(menu.menu, menu.Send(), "getproperty;0\n", 47);
        ASSERT_EQ(menu.Top(), "Ro3.Menu::StateNickname");
        auto* page = dynamic_cast<ModeStateBase*>(menu.menu.GetNickname());
        auto* input = dynamic_cast<GuiInput*>(page->GetMainDialog()->FindElementById("nickname_value", false));
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->GetText(), L"");
        if (again) {
            input->SetText(L"ab", false);
            menu.Press(page, "nickname", "next");
            EXPECT_EQ(MessageOf(page->GetDialogStack()->FindDialog("messagebox")), L"Too short.");
            input->SetText(L"Newbie2", false);
            menu.Press(page, "nickname", "next");
            EXPECT_EQ(menu.Top(), "Ro3.Menu::StateLoginSend");
            EXPECT_EQ(menu.profiles.FindProfile("Newbie")->GetNickname(), L"Newbie2");
            EXPECT_EQ(menu.scope.protocol->flushes, 2);
            EXPECT_EQ(menu.Send()->GetCancelState(), menu.menu.GetMain());
            EXPECT_TRUE(menu.Send()->GetRemoveProfileOnCancel());
        } else {
            menu.Press(page, "nickname", "back");
            EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
            EXPECT_EQ(menu.Ids(), (std::vector<std::string>{"Player1", "Bob"}));
            EXPECT_EQ(menu.ActiveId(), "Player1");
        }
    }
}

// The new nickname's hint shows as the player types whether its length will do.
TEST(LoginStates, TheNicknamePagesHintShowsWhetherTheNewNicknameFits)
{
    LoginMenu menu(kTwoProfiles);
    menu.menu.GoToLogin(menu.menu.GetMain(), menu.menu.GetMain());
    menu.Type(L"Newbie", L"pw");
    menu.Press(menu.Login(), "login", "next");
    menu.scope.Answer(menu.menu, menu.Send(), "getproperty;0\n", 47);
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateNickname");
    auto* page = dynamic_cast<Menu::StateNickname*>(menu.menu.GetNickname());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetValidColor(), page->GetInvalidColor());
    auto* input = dynamic_cast<GuiInput*>(page->GetMainDialog()->FindElementById("nickname_value", false));
    auto* hint = dynamic_cast<GuiText*>(page->GetMainDialog()->FindElementById("nickname_value_size", false));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(hint, nullptr);
    const struct {
        const wchar_t* typed;
        bool fits;
    } cases[] = {{L"ab", false}, {L"abc", true}, {L"abcdefghijklmnopqrst", true}, {L"abcdefghijklmnopqrstu", false}};
    for (const auto& c : cases) {
        input->SetText(c.typed, false);
        page->OnElementAction(input);
        EXPECT_EQ(hint->GetColor(), c.fits ? page->GetValidColor() : page->GetInvalidColor())
            << std::wstring(c.typed).size();
    }
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateNickname");
}

TEST(LoginStates, LoggingOutOverHttpGoesToTheNextStateOrEndsTheProgram)
{
    {
        LoginMenu menu(kTwoProfiles);
        menu.menu.GoToLogoutSend(menu.menu.GetMain(), nullptr);
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
        EXPECT_EQ(menu.scope.protocol->flushes, 0);
    }
    {
        LoginMenu menu(kTwoProfiles);
        LogCapture log;
        menu.menu.GoToLogoutSend(nullptr, nullptr);
        EXPECT_TRUE(log.Contains("StateMenuLogout::ConnectionClosed()"));
        EXPECT_EQ(menu.scope.protocol->flushes, 0);
    }
}

TEST(LoginStates, TheBadConnectionPageNamesTheCauseAndOkayLeadsToTheMainMenu)
{
    for (const bool disconnected : {true, false}) {
        LoginMenu menu(kTwoProfiles);
        menu.menu.GoToBadConnection(disconnected, nullptr);
        ASSERT_EQ(menu.Top(), "Ro3::Menu.StateBadConnection");
        auto* page = dynamic_cast<Menu::StateBadConnection*>(menu.menu.GetBadConnection());
        EXPECT_EQ(MessageOf(page->FindDialog("messagebox")), disconnected ? L"Disconnected." : L"Network error.");
        menu.Press(page, "messagebox", "okay");
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
    }
}

TEST(LoginStates, BackLeadsToTheBackStateAndTheMainMenuWithoutOne)
{
    LoginMenu menu(kTwoProfiles);
    menu.menu.GoToLogin();
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateLogin");
    EXPECT_EQ(menu.Login()->GetBackState(), nullptr);
    menu.Press(menu.Login(), "login", "back");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
}

} // namespace LoginStatesTestLocal
