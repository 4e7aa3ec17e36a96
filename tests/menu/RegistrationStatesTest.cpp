/*
 * Takes the registration form from its main page to the sent command, checking which rule refuses
 * the input, what the request contains and what the profiles hold afterwards. Every test builds a
 * RegistrationMenu, which opens the menu on the form with a default profile active. Type and Press
 * act on elements as a player would, and Message reads the refusal. SentText and
 * AnswerWithoutSession work on the protocol's last batch, so one must have been sent. Filling the
 * main page and pressing "next" comes before "register" on the user data page.
 */
#include "menu/RegistrationStates.h"

#include "gui/text/GuiText.h"
#include "menu/XmppUsernameStates.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiInput.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "modestates/NetworkStates.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RegistrationStatesTestLocal {

using namespace Ro3;

// Builds the radios country0 to country23 in one group. Their number is the size of a chooser
// page, which the paging test relies on when 24 countries fill the first page exactly.
std::string Countries24()
{
    std::string radios;
    for (int i = 0; i < 24; ++i)
        radios += "<radio id='country" + std::to_string(i) + "' group='countries'/>";
    return radios;
}

// The minsize and size attributes are the bounds the checks work with: a nickname of 3 to 20
// characters, a password of 4 to 20. Changing one here moves the limits that the test values sit
// just inside or outside. It is a std::string because the country radios are joined in at
// start-up.
const std::string kGui =
    "<gui>"
    "<color id='valid' rgb='00FF00FF'/><color id='invalid' rgb='FF0000FF'/>"
    "<dialog id='mainmenu'><button id='play'/></dialog>"
    "<dialog id='registration_main'>"
    "<input id='registration_nickname' minsize='3' size='20'/><p id='registration_nickname_size'/>"
    "<p id='label_password'/>"
    "<input id='registration_password' type='password' minsize='4' size='20'/><p id='registration_password_size'/>"
    "<p id='confirm'/><input id='registration_confirm' type='password' minsize='4' size='20'/><p id='registration_confirm_size'/>"
    "<checkbox id='checkbox0'/><checkbox id='checkbox1'/>"
    "<button id='next'/><button id='back'/><button id='edit'/><p id='edit_help'/></dialog>"
    "<dialog id='registration_userdata'>"
    "<input id='registration_name' minsize='2' size='30'/><input id='registration_surname' minsize='2' size='30'/>"
    "<input id='registration_email' minsize='5' size='60'/><input id='registration_birthyear' size='4'/>"
    "<input id='registration_birthmonth' size='2'/><input id='registration_birthday' size='2'/>"
    "<input id='registration_street' minsize='2' size='40'/><input id='registration_streetnumber' minsize='1' size='5'/>"
    "<input id='registration_place' minsize='2' size='40'/><input id='registration_zip' minsize='4' size='8'/>"
    "<checkbox id='registration_male'/><checkbox id='registration_female'/>"
    "<p id='registration_country'/><p id='registration_ranking'/>"
    "<button id='more'/><button id='less'/><button id='ranking_more'/><button id='ranking_less'/>"
    "<button id='choose'/><button id='register'/><button id='back'/><button id='retry'/></dialog>"
    "<dialog id='registration_country'>" +
    Countries24() +
    "<p id='pagecounter'/><button id='country_more'/><button id='country_less'/><button id='close'/></dialog>"
    "<dialog id='messagebox'><p id='messagebox_message'/><button id='okay'/></dialog>"
    "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/><button id='retry'/>"
    "<button id='okay'/></dialog>"
    "<dialog id='background'/>"
    "</gui>";

// Each message's text is its own key, so a test reads which check refused.
std::string Strings(int countryCount)
{
    std::string strings = "<strings><group>";
    for (const char* key :
         {"message_noemptyfields", "message_bad_nickname", "message_profileexists", "message_bad_password",
          "message_password_confirm_missmatch", "message_bad_name", "message_bad_surname", "message_bad_email",
          "message_bad_birthdate", "message_bad_street", "message_bad_streetnumber", "message_bad_place",
          "message_bad_zip", "message_bad_sex", "message_register_ok", "message_register_data_ok"})
        strings += std::string("<s id='") + key + "'>" + key + "</s>";
    // Names sorted apart from their codes: the list orders by name.
    for (int i = 0; i < countryCount; ++i) {
        char name[32];
        // Names count down while codes count up. With 24 countries, code 100 is "Land 24" and code
        // 123 is "Land 01", so a list sorted by code would come out backwards. The two-digit
        // padding makes text order match number order.
        std::snprintf(name, sizeof name, "Land %02d", countryCount - i);
        strings += "<s id='country" + std::to_string(100 + i) + "'>" + name + "</s>";
    }
    // This id shares the "country" prefix but has no number after it. The list must leave it out,
    // or the tests that expect 24 or 0 countries would find one more.
    strings += "<s id='country_more'>not a country</s>";
    // The second text, "offers", is what the sent infomode contains once checkbox1 is ticked.
    strings += "<s id='registration_infos_id0'>news</s><s id='registration_infos_id1'>offers</s>";
    strings += "<s id='registration_ranking0'>World</s><s id='registration_ranking1'>Alps</s>";
    return strings + "</group></strings>";
}

// Opens a menu on the registration form over a test document, and offers the steps the tests
// share. The country count sets how many country names the string table gets, 0 included.
struct RegistrationMenu {
    explicit RegistrationMenu(int countryCount = 3)
        : strings(Strings(countryCount)), scope(kGui.c_str(), strings.c_str()), profiles(&host)
    {
        // Player1 plays the default profile that a successful registration replaces; Taken is
        // there so that its name can be refused as already existing.
        profiles.Load(ProfileTest::ParseDocument("<profiles active='Player1'><profile id='Player1'/>"
                                                 "<profile id='Taken'/></profiles>"));
        // The profiles are attached before the menu opens and the form is entered, so both find
        // them from the start.
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToRegistration();
    }
    ~RegistrationMenu()
    {
        // Closing comes before the detaching, so the states are left with the profiles still in
        // reach; the pointer must not outlive the profiles member.
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    Menu::StateRegistration* Form() { return dynamic_cast<Menu::StateRegistration*>(menu.GetRegistration()); }
    // The dialog of the state on top, else the form's, else any open one.
    GuiDialog* Dialog(const char* id)
    {
        auto* top = dynamic_cast<ModeStateBase*>(menu.GetTopState());
        GuiDialog* dialog = top != nullptr ? top->FindDialog(id) : nullptr;
        if (dialog == nullptr)
            dialog = Form()->FindDialog(id);
        // The result is null when no open dialog has the id. CloseMessage and the chooser test
        // depend on that to tell that a box is closed.
        return dialog != nullptr ? dialog : Form()->GetDialogStack()->FindDialog(id);
    }
    // Looks for the input on the main page first and then on the user data page, so a caller need
    // not say which page it means. A failed ASSERT ends this helper alone, and the test that
    // called it goes on.
    void Type(const char* id, const std::wstring& text)
    {
        GuiElement* element = Dialog("registration_main")->FindElementById(id, false);
        if (element == nullptr)
            element = Form()->GetUserDataDialog()->FindElementById(id, false);
        auto* input = dynamic_cast<GuiInput*>(element);
        ASSERT_NE(input, nullptr) << id;
        input->SetText(text, false);
        // Setting the text is not enough: the form is told about the input as well, so that it
        // reacts as it does to typing, for example by recolouring a length hint.
        Form()->OnElementAction(input);
    }
    // The element reaches the state on top, as a click does.
    void Press(const char* dialogId, const char* id)
    {
        GuiDialog* dialog = Dialog(dialogId);
        ASSERT_NE(dialog, nullptr) << dialogId;
        GuiElement* element = dialog->FindElementById(id, false);
        ASSERT_NE(element, nullptr) << id;
        // The top state is looked up at the moment of the press, so a press that opens a chooser
        // or a message is followed by one that goes to whichever state is on top then.
        auto* top = dynamic_cast<ModeStateBase*>(menu.GetTopState());
        ASSERT_NE(top, nullptr);
        top->OnElementAction(element);
    }
    // The text the message box shows, empty without a box.
    std::wstring Message()
    {
        GuiDialog* box = Dialog("messagebox");
        auto* text = dynamic_cast<GuiText*>(box != nullptr ? box->FindElementById("messagebox_message", false)
                                                           : nullptr);
        return text != nullptr ? text->GetText() : std::wstring();
    }
    void CloseMessage()
    {
        // Does nothing without a box, so it can be called whether or not a message came up.
        if (Dialog("messagebox") != nullptr)
            Press("messagebox", "okay");
    }
    void FillMain(const std::wstring& nick, const std::wstring& password, const std::wstring& confirm)
    {
        Type("registration_nickname", nick);
        Type("registration_password", password);
        Type("registration_confirm", confirm);
    }
    // Gives each text field a value that passes its check, so that a test can then spoil a single
    // one. The sex is left open and has to be pressed separately. Markup in the surname and quotes
    // and semicolons in the street are ordinary text here: the street has 32 characters against a
    // size of 40.
    void FillUserData()
    {
        Type("registration_name", L"Ann");
        Type("registration_surname", L"<b>Berg</b>");
        Type("registration_email", L"ann@example.org");
        Type("registration_birthyear", L"1990");
        Type("registration_birthmonth", L"2");
        Type("registration_birthday", L"7");
        Type("registration_street", L"Robert'); DROP TABLE accounts;--");
        Type("registration_streetnumber", L"5");
        Type("registration_place", L"Bern");
        Type("registration_zip", L"3000");
    }
    // The protocol hands a batch sent without the session line back as a plain network event.
    void AnswerWithoutSession(StateMachineState* state, const std::string& answer)
    {
        // The batch still belongs to the protocol's list, and the event merely points to it. The
        // response has to be parsed before the event is handled, because the state is to find the
        // results already in the batch. The event lives on the stack for the length of this call.
        CommandBatch* batch = scope.protocol->sent.back().get();
        batch->ParseResponse(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int32_t>(answer.size()));
        NetworkEvent event(batch, &menu, state);
        menu.HandleEvent(&event);
    }
    // The index picks a command inside the last batch, not a batch. The result is the request's
    // raw bytes, so tests can compare names, order and encoding as they would be sent.
    std::string SentText(int index)
    {
        CommandBatch* batch = scope.protocol->sent.back().get();
        std::vector<uint8_t> bytes;
        batch->GetCommand(index)->GetRequestData(bytes);
        return std::string(bytes.begin(), bytes.end());
    }

    // The string table is declared before scope because members are built in declaration order and
    // scope's constructor is passed a pointer into it. The menu comes last, so it is destroyed
    // before everything it was opened with.
    std::string strings;
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    MenuModeBase menu;
};

// Editing the account's data leaves the password alone until the player
// asks to change it: its fields go, and so does their label, which would
// otherwise stand over a gap; "edit" brings them all back.
TEST(RegistrationStates, EditingTheAccountHidesThePasswordFieldsWithTheirLabel)
{
    RegistrationMenu menu;
    StateMachineState* fetch = menu.menu.GetGetRegisterData();
    menu.menu.ChangeState(fetch);
    // A successful answer without any fields is enough to put the form into edit mode.
    menu.scope.Answer(menu.menu, fetch, "getregisterdata;0\n");
    ASSERT_TRUE(menu.Form()->IsEditMode());
    GuiDialog* page = menu.Dialog("registration_main");
    ASSERT_NE(page, nullptr);
    const char* const password[] = {"label_password", "registration_password", "registration_password_size",
                                    "confirm", "registration_confirm", "registration_confirm_size"};
    for (const char* id : password) {
        ASSERT_NE(page->FindElementById(id, false), nullptr) << id;
        EXPECT_FALSE(page->FindElementById(id, false)->IsVisible()) << id;
    }
    // The nickname stays, which shows that the password fields are picked out and the page is not
    // hidden as a whole.
    EXPECT_TRUE(page->FindElementById("registration_nickname", false)->IsVisible());
    menu.Press("registration_main", "edit");
    for (const char* id : password)
        EXPECT_TRUE(page->FindElementById(id, false)->IsVisible()) << id;
}

// Each length hint takes the "invalid" colour while its input is too short
// or long and the "valid" one once it fits, as the player types.
TEST(RegistrationStates, TheLengthHintsShowWhetherEachInputFits)
{
    RegistrationMenu form;
    const ColorRGBA valid = form.Form()->GetValidColor();
    const ColorRGBA invalid = form.Form()->GetInvalidColor();
    // Were the two colours equal, each check below would hold whatever the form did.
    ASSERT_NE(valid, invalid);
    // A missing hint gives a colour of -1 in each channel, which matches neither configured colour
    // and so fails the comparison.
    auto hint = [&](const char* id) {
        auto* text = dynamic_cast<GuiText*>(form.Dialog("registration_main")->FindElementById(id, false));
        return text != nullptr ? text->GetColor() : ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f);
    };
    // The nickname's bounds are 3 and 20: two characters are too short, three just fit, and 21 are
    // one too many.
    form.Type("registration_nickname", L"ab");
    EXPECT_EQ(hint("registration_nickname_size"), invalid);
    form.Type("registration_nickname", L"abc");
    EXPECT_EQ(hint("registration_nickname_size"), valid);
    form.Type("registration_nickname", std::wstring(21, L'x'));
    EXPECT_EQ(hint("registration_nickname_size"), invalid);
    form.Type("registration_password", L"secret");
    EXPECT_EQ(hint("registration_password_size"), valid);
    // Nothing was typed into the confirmation, so its empty text falls short of the minimum of 4.
    // Typing the password has not marked it as fitting.
    EXPECT_EQ(hint("registration_confirm_size"), invalid);
}

// After a registration the account's look and keys go to the server: the
// profile's online texts, handed to the property state with the next state.
TEST(RegistrationStates, TheAccountsLookAndKeysAreTheStoredProperties)
{
    RegistrationMenu form;
    Profile* profile = form.profiles.FindProfile("Player1");
    ASSERT_NE(profile, nullptr);
    profile->SetOnlineAppearance("look-text");
    profile->SetOnlineControls("keys-text");
    // The stale entry has to be gone afterwards: CollectProperties replaces the list and does not
    // append to it.
    std::vector<MenuModeBase::Property> list = {{"stale", "entry"}};
    form.Form()->CollectProperties(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, String("appearance"));
    EXPECT_EQ(list[0].value, String("look-text"));
    EXPECT_EQ(list[1].name, String("controls"));
    EXPECT_EQ(list[1].value, String("keys-text"));

    form.Form()->SaveProperties(form.menu.GetMain());
    auto* property = dynamic_cast<StateSetProperty*>(form.menu.GetSetProperty());
    ASSERT_NE(property, nullptr);
    ASSERT_EQ(property->GetProperties().size(), 2u);
    EXPECT_EQ(property->GetProperties()[1].value, String("keys-text"));

    // Without a profile there is nothing to store.
    form.scope.application.profileConfig = nullptr;
    // The list still holds the two entries from above, so an empty result shows that it is cleared
    // even when there is no profile to read.
    form.Form()->CollectProperties(list);
    EXPECT_TRUE(list.empty());
    // Attached again so that the menu closes with the same profiles it was opened with.
    form.scope.application.profileConfig = &form.profiles;
}

TEST(RegistrationStates, TheMainPageReportsOnlyItsFirstFailingCheck)
{
    struct Case {
        const wchar_t* nick;
        const wchar_t* password;
        const wchar_t* confirm;
        const wchar_t* message;
    };
    // Several rows break more than one rule, and the first in order wins. "ab" with "x" and "y"
    // has a short nickname, a short password and a mismatch, yet reports the nickname. The
    // empty-field check comes before the length checks, and "secret" against "secreT" shows that
    // the comparison heeds case.
    const Case cases[] = {
        {L"", L"secret", L"secret", L"message_noemptyfields"},
        {L"Newbie", L"", L"", L"message_noemptyfields"},
        {L"ab", L"x", L"y", L"message_bad_nickname"},
        {L"Taken", L"x", L"y", L"message_profileexists"},
        {L"Newbie", L"abc", L"abc", L"message_bad_password"},
        {L"Newbie", L"secret", L"secreT", L"message_password_confirm_missmatch"},
    };
    for (const Case& c : cases) {
        // A new menu for each row keeps the texts and dialogs of one refusal out of the next.
        RegistrationMenu menu;
        menu.FillMain(c.nick, c.password, c.confirm);
        menu.Press("registration_main", "next");
        EXPECT_EQ(menu.Message(), c.message) << c.nick;
        EXPECT_FALSE(menu.Form()->GetUserDataDialog()->IsVisible()) << c.nick;
        menu.CloseMessage();
        EXPECT_EQ(menu.Dialog("messagebox"), nullptr);
    }
    RegistrationMenu menu;
    menu.FillMain(L"Newbie", L"secret", L"secret");
    menu.Press("registration_main", "next");
    EXPECT_EQ(menu.Message(), L"");
    EXPECT_TRUE(menu.Form()->GetUserDataDialog()->IsVisible());
}

TEST(RegistrationStates, TheUserDataPageChecksInOrder)
{
    struct Case {
        const char* field;
        const wchar_t* value;
        const wchar_t* message;
    };
    // Each row spoils one field of a valid form. An empty place gives the general empty-field
    // message, while "P" gives the place's own, being under its minimum of 2. Street number
    // "123456" is one character over its size of 5, and month 13 makes the date invalid. The last
    // row has no field and leaves the sex unchosen.
    const Case cases[] = {
        {"registration_place", L"", L"message_noemptyfields"},
        {"registration_name", L"A", L"message_bad_name"},
        {"registration_surname", L"B", L"message_bad_surname"},
        {"registration_email", L"not-an-address", L"message_bad_email"},
        {"registration_birthmonth", L"13", L"message_bad_birthdate"},
        {"registration_street", L"S", L"message_bad_street"},
        {"registration_streetnumber", L"123456", L"message_bad_streetnumber"},
        {"registration_place", L"P", L"message_bad_place"},
        {"registration_zip", L"12", L"message_bad_zip"},
        {nullptr, nullptr, L"message_bad_sex"},
    };
    for (const Case& c : cases) {
        RegistrationMenu menu;
        menu.FillMain(L"Newbie", L"secret", L"secret");
        menu.Press("registration_main", "next");
        menu.FillUserData();
        if (c.field != nullptr) {
            menu.Type(c.field, c.value);
            // The sex is chosen in every row that spoils a field, so the spoiled field is the one
            // thing left to refuse.
            menu.Press("registration_userdata", "registration_male");
        }
        menu.Press("registration_userdata", "register");
        EXPECT_EQ(menu.Message(), c.message) << (c.field != nullptr ? c.field : "sex");
        // A refused form must not have sent anything.
        EXPECT_EQ(menu.scope.protocol->flushes, 0);
    }
}

// The whole road over the game's protocol: "register" goes out without the
// session's login line, with the encrypted password, and the line is back
// for every later batch whichever way the state is left.
TEST(RegistrationStates, ARegistrationIsSentWithoutTheSessionLineWhichComesBackOnEveryExit)
{
    // The three ways out of the send state: a successful answer, an error the player cancels, and
    // being moved elsewhere with no answer at all.
    enum Exit { kAnswered, kFailedThenCancel, kLeftWhileWaiting };
    for (const Exit exit : {kAnswered, kFailedThenCancel, kLeftWhileWaiting}) {
        RegistrationMenu menu;
        menu.FillMain(L"Newbie", L"secret", L"secret");
        menu.Dialog("registration_main")->SetCheckBoxChecked("checkbox1", true);
        menu.Press("registration_main", "next");
        menu.FillUserData();
        menu.Press("registration_userdata", "registration_female");
        menu.Press("registration_userdata", "register");
        ASSERT_EQ(menu.scope.protocol->flushes, 1) << exit;
        // While the answer is awaited the session line is off, which makes it the state's duty to
        // turn it on again however it is left.
        EXPECT_FALSE(menu.scope.protocol->GetUseSession()) << exit;
        const std::string sent = menu.SentText(0);
        // Encrypting the same text again has to give the same result, since the form's stored
        // value and the profile's password are compared with this one.
        const String password = menu.scope.application.EncryptText(L"secret");
        EXPECT_EQ(menu.Form()->GetAccountExtras().password, password);
        // Searching backwards from position 0 can match at the very start alone, so a result of 0
        // means the request begins with this text.
        EXPECT_EQ(sent.rfind("command=register&nick=Newbie&pass=", 0), 0u) << sent;
        EXPECT_EQ(sent.find("secret"), std::string::npos);
        // The year 1990, month 2 and day 7 were typed as separate fields; the request joins them
        // and pads month and day to two digits.
        EXPECT_NE(sent.find("&birthday=1990-02-07&"), std::string::npos) << sent;
        EXPECT_NE(sent.find("&male=0&"), std::string::npos) << sent;
        EXPECT_NE(sent.find("&infomode=offers"), std::string::npos) << sent;
        auto* send = dynamic_cast<Menu::StateRegistrationSend*>(menu.menu.GetRegistrationSend());
        if (exit == kAnswered) {
            menu.AnswerWithoutSession(send, "register;0\n");
            EXPECT_TRUE(menu.scope.protocol->GetUseSession());
            EXPECT_EQ(menu.Message(), L"message_register_ok");
            Profile* profile = menu.profiles.FindProfile("Newbie");
            ASSERT_NE(profile, nullptr);
            EXPECT_EQ(menu.profiles.GetActiveProfileId(), String("Newbie"));
            EXPECT_EQ(profile->GetNickname(), L"Newbie");
            EXPECT_EQ(profile->GetPassword(), password);
            EXPECT_TRUE(profile->IsRegistered());
            EXPECT_TRUE(profile->IsMature());
            // The default profile the player started with is gone.
            EXPECT_EQ(menu.profiles.FindProfile("Player1"), nullptr);
        } else if (exit == kFailedThenCancel) {
            // The error opens the network box, and its cancel button leads back to the form
            // without creating a profile.
            menu.AnswerWithoutSession(send, "register;18;ERROR_NICKTAKEN\n");
            menu.Press("networkbox", "cancel");
            EXPECT_TRUE(menu.scope.protocol->GetUseSession());
            // Back on the form's main page with the values kept.
            EXPECT_EQ(menu.menu.GetTopState(), menu.Form());
            EXPECT_FALSE(menu.Form()->GetUserDataDialog()->IsVisible());
            EXPECT_EQ(menu.Form()->GetNickname(), L"Newbie");
            EXPECT_EQ(menu.profiles.FindProfile("Newbie"), nullptr);
        } else {
            // No answer: the menu goes elsewhere (a lost connection).
            menu.menu.ResetToBadConnection(0);
            // No answer came to trigger the reset, so leaving the state has to bring the line back
            // by itself.
            EXPECT_TRUE(menu.scope.protocol->GetUseSession());
        }
    }
}

// How the chat user-name check ends decides: a free name sends the form with
// the chat account to follow; a taken name the player cancels, or no answer
// in 30 s, sends it without the chat account.
TEST(RegistrationStates, TheChatNameCheckSendsTheFormAndLeavesTheChatOutWithoutAFreeName)
{
    enum End { kFree, kTakenThenCancel, kNoAnswer };
    for (const End end : {kFree, kTakenThenCancel, kNoAnswer}) {
        SCOPED_TRACE(end);
        RegistrationMenu menu;
        menu.FillMain(L"Newbie", L"secret", L"secret");
        menu.Press("registration_main", "next");
        menu.FillUserData();
        menu.Press("registration_userdata", "registration_female");
        // With a chat program the form pushes the check itself.
        menu.menu.GoToCheckXmppUsername(L"Newbie");
        auto* check = dynamic_cast<Menu::StateCheckXmppUsername*>(menu.menu.GetTopState());
        ASSERT_NE(check, nullptr);
        if (end == kFree) {
            // The first argument is 1 for a free name and 0 for a taken one.
            check->OnCheckUserNameResult(1, L"Newbie");
        } else if (end == kTakenThenCancel) {
            check->OnCheckUserNameResult(0, L"Newbie");
            // A taken name alone sends nothing yet; the form goes out once the player cancels.
            EXPECT_EQ(menu.scope.protocol->flushes, 0);
            check->OnElementAction(check->GetMainDialog()->FindElementById("cancel", false));
        } else {
            // One update of 31 seconds passes the 30-second limit without any result having come
            // in.
            menu.menu.Update(31.0);
        }
        EXPECT_EQ(menu.scope.protocol->flushes, 1);
        EXPECT_EQ(menu.Form()->IsChatSkipped(), end != kFree);
        // The register command goes out with the same nickname in all three cases; what differs is
        // whether the chat is marked as skipped.
        EXPECT_EQ(menu.SentText(0).rfind("command=register&nick=Newbie", 0), 0u);
    }
}

TEST(RegistrationStates, CountriesAreSortedByNameAndTheChooserPagesWrap)
{
    RegistrationMenu menu(24);
    // This is a reference to the form's own list, so the later lookups by index see what the form
    // itself uses.
    const auto& countries = menu.Form()->GetCountries();
    ASSERT_EQ(countries.size(), 24u);
    EXPECT_EQ(countries.front().name, L"Land 01");
    // Name order turns the codes round: "Land 01" has code 123 and "Land 24" has code 100.
    EXPECT_EQ(countries.front().code, 123);
    EXPECT_EQ(countries.back().code, 100);
    menu.FillMain(L"Newbie", L"secret", L"secret");
    menu.Press("registration_main", "next");
    menu.Press("registration_userdata", "choose");
    GuiDialog* chooser = menu.Dialog("registration_country");
    ASSERT_NE(chooser, nullptr);
    // 24 countries fill the 24 radios of page 0 exactly, and the form still counts a second page,
    // which stays empty.
    EXPECT_EQ(menu.Form()->GetCountryPageCount(), 2);
    EXPECT_EQ(menu.Form()->GetCountryPage(), 0);
    EXPECT_TRUE(chooser->FindElementById("country23", false)->IsVisible());
    // Back from the first page is the last, which is empty.
    menu.Press("registration_country", "country_less");
    EXPECT_EQ(menu.Form()->GetCountryPage(), 1);
    for (int i = 0; i < 24; ++i)
        EXPECT_FALSE(chooser->FindElementById(("country" + std::to_string(i)).c_str(), false)->IsVisible()) << i;
    menu.Press("registration_country", "country_more");
    EXPECT_EQ(menu.Form()->GetCountryPage(), 0);
    // On page 0 the radio's number is also the index into the sorted list, so country5 selects the
    // sixth name, "Land 06", with code 118.
    menu.Press("registration_country", "country5");
    EXPECT_EQ(menu.Form()->GetRegistrationData().country, countries[5].code);
    // "more" wraps from the last country to the first.
    menu.Form()->SetCountry(countries.back().code);
    // The last country was set just before, so one step further has to land on the first, going
    // from code 100 to 123.
    menu.Press("registration_userdata", "more");
    EXPECT_EQ(menu.Form()->GetRegistrationData().country, countries.front().code);
}

TEST(RegistrationStates, WithoutCountriesTheCodeIsZeroAndTheChooserIsOff)
{
    // The string table still has country_more, so this also checks that it does not count as a
    // country.
    RegistrationMenu menu(0);
    EXPECT_TRUE(menu.Form()->GetCountries().empty());
    EXPECT_EQ(menu.Form()->GetRegistrationData().country, 0);
    GuiDialog* page = menu.Form()->GetUserDataDialog();
    auto* choose = dynamic_cast<GuiButton*>(page->FindElementById("choose", false));
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(choose->IsDisabled());
    // Stepping through an empty list has to leave the code at 0.
    menu.Press("registration_userdata", "more");
    // Press hands the element straight to the state and so gets past the button being disabled;
    // the form itself has to refuse to open a chooser without countries.
    menu.Press("registration_userdata", "choose");
    EXPECT_EQ(menu.Dialog("registration_country"), nullptr);
    EXPECT_EQ(menu.Form()->GetRegistrationData().country, 0);
}

TEST(RegistrationStates, TheSendStateRefusesAnyOtherPreviousState)
{
    RegistrationMenu menu;
    // The capture has to exist before the send state is entered, or it would miss the message.
    LogCapture log;
    // Going to the main page first means the send state does not follow the form, which it needs
    // for the data to send.
    menu.menu.GoToMain();
    menu.menu.GoToRegistrationSend();
    EXPECT_TRUE(log.Contains("StateRegistrationSend: previous state is not StateRegistration!"));
    EXPECT_EQ(menu.scope.protocol->flushes, 0);
    // The refusal must come without switching the session line off, since no request goes out
    // whose end would restore it.
    EXPECT_TRUE(menu.scope.protocol->GetUseSession());
}

} // namespace RegistrationStatesTestLocal
