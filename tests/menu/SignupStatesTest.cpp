/*
 * Drives the menu on its way online and checks which state ends up on top: the updater question,
 * the sign-up, the terms page, the registration or the login form. A fixture opens the menu mode
 * over a small GUI text and a store with one profile. Tests jump to a state through the menu's
 * GoTo methods, hand element actions to the top state and then read its type name. The version
 * hash, the protocol's logged-in flag and the profile's registered flag steer the choices, so they
 * are set before the step that reads them. Two tables check the updater's command line and the
 * save target without a menu.
 */
#include "menu/SignupStates.h"

#include "app/console/PropertyContainer.h"
#include "core/files/FileIO.h"
#include "gui/fonts/FontTestSupport.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiCheckBox.h"
#include "menu/LoginStates.h"
#include "media/input/KeyEvent.h"
#include "menu/MenuModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "modestates/UpdaterHandOver.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <utility>
#include <vector>

namespace SignupStatesTestLocal {

using namespace Ro3;

// The dialogs and element ids the states look up, cut down to what these tests need. The message
// box names its one button for both okay and back, so the same button answers Return and Escape.
// The registration has no dialog here, because the test that reaches it compares just the type
// name of the state.
const char* const kGui =
    "<gui>"
    "<dialog id='mainmenu'><button id='play'/></dialog>"
    "<dialog id='playmenu'><button id='training'/><button id='qualify'/><button id='playonline'/>"
    "<button id='back'/></dialog>"
    "<dialog id='messagebox' okay='okay' back='okay'><p id='messagebox_message'/><button id='okay'/></dialog>"
    "<dialog id='signup'><p id='signup_title'/><button id='newregister'/><button id='login'/>"
    "<button id='stayoffline'/><button id='back'/></dialog>"
    "<dialog id='agb'><checkbox id='accept1'/><checkbox id='accept2'/><button id='next'/>"
    "<button id='agb_save'/><button id='back'/></dialog>"
    "<dialog id='login'><input id='nickname' size='20' minsize='3'/>"
    "<input id='password' type='password' size='20'/><button id='back'/></dialog>"
    "<dialog id='background'/>"
    "</gui>";

// An opened menu with one active player. Members are built in the order of their declaration: the
// store takes the address of the host and so has to stand after it, and the scope with the
// application comes first, so it is destroyed last, after the menu it had open.
struct SignupMenu {
    SignupMenu() : scope(kGui), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        // The application gets the address of a member of this fixture, which is why the
        // destructor takes it back before the store goes.
        scope.application.profileConfig = &profiles;
        // With a version hash present, going online gets past the updater. Tests that want the
        // updater question clear this property again.
        scope.application.GetProperties()->SetString("versionhash", "Ski.7.abc");
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~SignupMenu()
    {
        // A test may end with the mode already closed, so this is asked first. The mode is closed
        // before the profile store is taken from the application, so that states being left still
        // find the store in place.
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    ModeStateBase* Top() { return dynamic_cast<ModeStateBase*>(menu.GetTopState()); }
    std::string TopName() { return Top() != nullptr ? Top()->GetType().GetName() : "<none>"; }
    GuiElement* Element(const char* id) { return Top()->GetMainDialog()->FindElementById(id, false); }
    // Hands the element straight to the top state's action handler. It does not look at whether
    // the button is disabled, so the state's own checks are what a press tests. A failed assertion
    // leaves just this helper; the calling test goes on with its next line.
    void Press(const char* id)
    {
        GuiElement* element = Element(id);
        ASSERT_NE(element, nullptr) << id;
        Top()->OnElementAction(element);
    }
    Profile* Player() { return profiles.GetActiveProfile(); }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    MenuModeBase menu;
};

// The first word of the command line is the program's own path and is dropped, whether quoted or
// bare. What follows is joined to the updater's path with one space, and that space stays when
// there are no arguments.
TEST(SignupStates, TheUpdaterTakesTheProgramsArgumentsAfterItsPath)
{
    struct Case {
        const char* updater;
        const char* line;
        const char* handOver;
    };
    // An updater path with a space in it comes back in quotes, as "/opt/my game/updater" shows. In
    // "  game\t-fps 30" the leading blanks are skipped and the tab ends the first word, which
    // leaves "/u -fps 30".
    const Case cases[] = {
        {"/opt/game/bin/updater", "/opt/game/bin/game", "/opt/game/bin/updater "},
        {"/opt/game/bin/updater", "/opt/game/bin/game -game Ski -edition demo",
         "/opt/game/bin/updater -game Ski -edition demo"},
        {"/opt/my game/updater", "\"/opt/my game/game\" -game Ski", "\"/opt/my game/updater\" -game Ski"},
        {"/u", "\"/opt/my game/game\"", "/u "},
        {"/u", "  game\t-fps 30", "/u -fps 30"},
        {"/u", "", "/u "},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Menu::BuildUpdaterHandOver(c.updater, c.line).GetText(), c.handOver) << c.line;
}

// "Update" on the updater page: with an updater program beside the game and
// an installation in the working folder the game ends and the updater is its
// exit process; otherwise the page says why, the game goes on, and the box's
// button leads back to where the player asked to go online.
TEST(SignupStates, UpdateEndsTheGameOnlyWhenItsUpdaterCanStart)
{
    struct Case {
        bool program;
        bool installation;
        const char* failure; // the log line of the reason, null when the hand-over is made
    };
    // Both conditions hold in the first row, and the other two rows break one of them at a time,
    // so each log line is tied to its own reason.
    const Case cases[] = {
        {true, true, nullptr},
        {false, true, "UpdaterHandOver: no updater program 'updater' to start in"},
        {true, false, "UpdaterHandOver: no installation (gameconfig.bin) for the updater in"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.program) {
            folder.Write("updater", std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
            // The permission to run is what makes the file a program. The other branch writes a
            // file of the same name without it, so the name alone is not enough for the hand-over.
            std::filesystem::permissions(folder.Path() + "updater", std::filesystem::perms::owner_all);
        } else {
            // Not a program: a file that may not be run.
            folder.Write("updater", std::vector<uint8_t>{'x'});
        }
        // The installation is recognised by gameconfig.bin. The other branch writes a different
        // file so that the install folder is there too and the missing file is the one difference.
        if (c.installation)
            folder.Write("install/gameconfig.bin", std::vector<uint8_t>{'x'});
        else
            folder.Write("install/other.bin", std::vector<uint8_t>{'x'});
        // Path() ends in a separator, as the file names appended to it show. Its last character is
        // cut off here so that the program folder is given without one.
        UpdaterHandOver::SetProgramFolder(folder.Path().substr(0, folder.Path().size() - 1));
        UpdaterHandOver::SetWorkingFolder(folder.Path() + "install");
        SignupMenu page;
        // The path in this line is not where the updater lies. The hand-over drops it and keeps
        // "-game Ski", so the exit process must be the temporary folder's path followed by
        // "updater -game Ski".
        page.scope.system.commandLine = "\"/opt/my game/game\" -game Ski";
        page.menu.GoToPlay();
        // Kept to compare with later: after a failed hand-over the menu has to return to this very
        // state object.
        StateMachineState* before = page.menu.GetTopState();
        ASSERT_EQ(before, page.menu.GetPlay());
        // A game without a version from its updater is asked to update.
        page.scope.application.GetProperties()->SetString("versionhash", "");
        // The first state is where the player goes once online, the second is the way back. They
        // differ here, so ending in the play menu shows that the way back was taken.
        page.menu.GoToGoOnline(page.menu.GetMain(), page.menu.GetPlay(), true, String());
        ASSERT_EQ(page.TopName(), "Ro3.Menu::StateUpdater");
        ASSERT_NE(page.Top()->GetMainDialog(), nullptr);
        // Capturing starts once the question is open, so the counts below cover the press alone.
        LogCapture log;
        page.Press("okay");
        if (c.failure == nullptr) {
            // The exit process is set on the system, and the shutdown logs the same command line
            // exactly once.
            EXPECT_EQ(std::string(page.scope.system.GetExitProcess().GetText()),
                      folder.Path() + "updater -game Ski");
            EXPECT_EQ(log.Count("System::Shutdown() MenuMode Updater Exit: starting " + folder.Path() +
                                "updater -game Ski"),
                      1);
        } else {
            // A refused hand-over leaves no exit process and logs its reason once. The updater
            // state stays on top, now marked as failed, and still has a dialog to show.
            EXPECT_TRUE(page.scope.system.GetExitProcess().IsEmpty()) << c.failure;
            EXPECT_EQ(log.Count("MenuMode Updater Exit"), 0) << c.failure;
            EXPECT_EQ(log.Count(c.failure), 1) << c.failure;
            ASSERT_EQ(page.TopName(), "Ro3.Menu::StateUpdater");
            auto* updater = dynamic_cast<Menu::StateUpdater*>(page.Top());
            ASSERT_NE(updater, nullptr);
            EXPECT_TRUE(updater->HasFailed());
            ASSERT_NE(page.Top()->GetMainDialog(), nullptr);
            // The same button id has another meaning by now: the first press asked for the update,
            // this one leaves the reason and goes back to the state the player came from.
            page.Press("okay");
            EXPECT_EQ(page.menu.GetTopState(), before) << page.TopName();
            EXPECT_TRUE(page.scope.system.GetExitProcess().IsEmpty());
        }
        // The folders are set outside the page fixture and would carry over into the next case or
        // test, so they are put back here.
        UpdaterHandOver::SetProgramFolder("");
        UpdaterHandOver::SetWorkingFolder("");
    }
}

// Escape at the update question (whose one button takes Escape as well as
// Return) leads back to the play menu: the game stays, offline, and no
// updater is asked for, with or without one to start.
TEST(SignupStates, EscapeAtTheUpdateQuestionStaysOffline)
{
    // The runnable updater and the installation are both in place, so a hand-over could succeed.
    // An empty exit process at the end is therefore due to the key and not to a missing file.
    TempFolder folder;
    folder.Write("updater", std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
    std::filesystem::permissions(folder.Path() + "updater", std::filesystem::perms::owner_all);
    folder.Write("install/gameconfig.bin", std::vector<uint8_t>{'x'});
    UpdaterHandOver::SetProgramFolder(folder.Path().substr(0, folder.Path().size() - 1));
    UpdaterHandOver::SetWorkingFolder(folder.Path() + "install");
    {
        // The block around the page ends it before the folders are put back and before the
        // temporary folder goes.
        SignupMenu page;
        page.menu.GoToPlay();
        page.scope.application.GetProperties()->SetString("versionhash", "");
        page.menu.GoToGoOnline(page.menu.GetMain(), page.menu.GetPlay(), true, String());
        ASSERT_EQ(page.TopName(), "Ro3.Menu::StateUpdater");
        LogCapture log;
        // The key goes down and comes up again, and the menu has to report both events as handled,
        // whichever state is on top when the release arrives.
        for (const bool pressed : {true, false}) {
            KeyEvent escape;
            escape.Set(0, Menu::StateUpdater::kEscapeKey, 0, pressed, nullptr);
            EXPECT_TRUE(page.menu.HandleEvent(&escape)) << pressed;
        }
        // The play menu was given as the way back. The main menu here would mean that the step had
        // gone on to its next state.
        EXPECT_EQ(page.menu.GetTopState(), page.menu.GetPlay()) << page.TopName();
        EXPECT_TRUE(page.scope.system.GetExitProcess().IsEmpty());
        EXPECT_EQ(log.Count("MenuMode Updater Exit"), 0);
    }
    UpdaterHandOver::SetProgramFolder("");
    UpdaterHandOver::SetWorkingFolder("");
}

// Goes from the sign-up to the terms and toggles the two boxes in turn. The page judges "next"
// anew from both boxes at every box action: one checked box leaves it disabled, two enable it, and
// taking one back disables it again.
TEST(SignupStates, TheTermsPageEnablesNextOnlyWithEveryBoxCheckedAndLeadsToTheRegistrationFromTheSignUp)
{
    SignupMenu page;
    // The main menu is given as the next state, so reaching the registration at the end shows that
    // "next" followed the sign-up page and not this argument.
    page.menu.GoToSignup(page.menu.GetMain(), String());
    ASSERT_EQ(page.TopName(), "Ro3.Menu::StateSignup");
    page.Press("newregister");
    ASSERT_EQ(page.TopName(), "Ro3.Menu::StateAgb");
    auto* next = dynamic_cast<GuiButton*>(page.Element("next"));
    auto* first = dynamic_cast<GuiCheckBox*>(page.Element("accept1"));
    auto* second = dynamic_cast<GuiCheckBox*>(page.Element("accept2"));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(next->IsDisabled());
    // No terms file in the edition: nothing to save.
    EXPECT_TRUE(dynamic_cast<GuiButton*>(page.Element("agb_save"))->IsDisabled());

    // The box is changed first and the action sent after it, because the page reads the boxes when
    // it handles the action.
    first->SetChecked(true);
    page.Press("accept1");
    EXPECT_TRUE(next->IsDisabled());
    second->SetChecked(true);
    page.Press("accept2");
    EXPECT_FALSE(next->IsDisabled());
    first->SetChecked(false);
    page.Press("accept1");
    EXPECT_TRUE(next->IsDisabled());

    // From a sign-up page "next" registers even when the profile does not ask for the terms.
    EXPECT_FALSE(page.Player()->GetShowAgb());
    page.Press("next");
    EXPECT_EQ(page.TopName(), "Ro3.Menu::StateRegistration");
}

// The terms are opened directly from the main menu, with no sign-up page behind them, and the
// profile does not ask for them. The handler then leaves "next" without effect although Press
// delivers it, and "back" returns to the main menu.
TEST(SignupStates, TheTermsPageWithAnotherNextStateAndNoPendingTermsStays)
{
    SignupMenu page;
    page.menu.GoToAgb(page.menu.GetMain());
    page.Press("next");
    EXPECT_EQ(page.TopName(), "Ro3.Menu::StateAgb");
    page.Press("back");
    EXPECT_EQ(page.TopName(), "Ro3.Menu::StateMain");
}

// A text element for terms of five lines with the given attributes, laid out
// with the installed fonts, and the two paging buttons.
std::string TermsGui(const char* textAttributes)
{
    // The first part stops inside the open text tag, after a space, so that the caller's
    // attributes land in that tag. The font names have to match the files in the folder the test
    // adds to the search path.
    return std::string("<gui fontName='sans' fontSize='0.03'>"
                       "<font id='sans' normal='DejaVuSans' bold='DejaVuSans-Bold' italics='DejaVuSans-Oblique'"
                       " bolditalics='DejaVuSans-BoldOblique'/>"
                       "<dialog id='mainmenu'><button id='play'/></dialog>"
                       "<dialog id='agb'><p id='agb' width='0.8' ") +
           textAttributes +
           "/><checkbox id='accept1'/><button id='next'/>"
           "<button id='page_up'/><button id='page_down'/><button id='back'/></dialog>"
           "<dialog id='background'/></gui>";
}

TEST(SignupStates, TheTermsPageOnlyPagesDownWhileLinesAreLeftBelowTheShownOnes)
{
    const struct {
        const char* attributes;
        // Whether "page_up" and "page_down" are disabled after opening and after each "page_down".
        std::vector<std::pair<bool, bool>> steps;
    } cases[] = {
        {"lines='2'", {{true, false}, {false, false}, {false, true}}},
        {"lines='3'", {{true, false}, {false, true}}},
        {"lines='5'", {{true, true}}},
        // Without a line limit every line is shown: nothing to page to.
        {"", {{true, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string gui = TermsGui(c.attributes);
        // The terms come from the string whose id is that of the text element. The line breaks are
        // escaped in the XML, so they reach the text as markup and split it into five lines.
        Ro3ModeStatesTest::Scope scope(
            gui.c_str(), "<strings><group><s id='agb'>one&lt;br/&gt;two&lt;br/&gt;three&lt;br/&gt;four&lt;br/&gt;"
                         "five</s></group></strings>");
        Ptr<FileIO> fonts = new FileIO();
        fonts->AddSearchPath(Ro3Test::DejaVuFolder(), false, false);
        scope.gui->CreateCamera();
        ASSERT_NE(scope.gui->GetFontManager(), nullptr);
        // The fonts have to be reachable before the mode opens, since the page lays out the terms
        // with them and the line count below comes from that layout.
        scope.gui->GetFontManager()->SetFileAccess(fonts.Get());
        MenuModeBase menu;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToAgb(menu.GetMain());
        auto* page = dynamic_cast<ModeStateBase*>(menu.GetTopState());
        ASSERT_NE(page, nullptr);
        GuiDialog* dialog = page->GetMainDialog();
        ASSERT_NE(dialog, nullptr);
        // The text has the same id as the dialog around it, so the lookup names the type as well.
        auto* text = dynamic_cast<GuiText*>(dialog->FindElement("agb", GuiText::TYPE, false));
        auto* up = dynamic_cast<GuiButton*>(dialog->FindElementById("page_up", false));
        auto* down = dynamic_cast<GuiButton*>(dialog->FindElementById("page_down", false));
        ASSERT_TRUE(text != nullptr && up != nullptr && down != nullptr);
        EXPECT_EQ(text->GetLineCount(), 5u);
        // Step 0 checks the page as it opened, and a press of "page_down" comes before each later
        // step, so three entries mean two presses.
        for (size_t step = 0; step < c.steps.size(); ++step) {
            if (step > 0)
                page->OnElementAction(down);
            EXPECT_EQ(up->IsDisabled(), c.steps[step].first) << "step " << step;
            EXPECT_EQ(down->IsDisabled(), c.steps[step].second) << "step " << step;
        }
        // Paging up from where it ended comes back to the first line.
        for (size_t step = 1; step < c.steps.size(); ++step)
            page->OnElementAction(up);
        EXPECT_EQ(text->GetFirstLine(), 0u);
        EXPECT_TRUE(up->IsDisabled());
        // There is no fixture here to do this. The menu and the scope end with this round of the
        // loop, so the mode is closed while both still exist.
        scope.application.CloseMode(&menu);
    }
}

TEST(SignupStates, TheTermsAreSavedUnderTheNameAfterTheLastSeparatorOnly)
{
    struct Case {
        const char* path;
        const char* target;
    };
    // A slash and a backslash both count as separators, and a name without one is taken whole. A
    // last part of ".." yields no target, since it is not a file name to put on the desktop.
    const Case cases[] = {
        {"content/terms/agb.txt", "/home/p/Desktop/agb.txt"},
        {"content\\terms\\agb_de.txt", "/home/p/Desktop/agb_de.txt"},
        {"agb.txt", "/home/p/Desktop/agb.txt"},
        {"terms/..", ""},
        {"terms/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Menu::StateAgb::BuildDesktopTarget("/home/p/Desktop/", c.path), c.target) << c.path;
}

// Enters the way a player would, through the play menu. The way back from the sign-up is the play
// menu and not the step that chose the sign-up, which would choose it again for the same player.
TEST(SignupStates, TheSignUpPageSetsItsTokensAndBackSkipsTheGoOnlineStep)
{
    SignupMenu page;
    page.menu.GoToPlay();
    ASSERT_EQ(page.TopName(), "Ro3.Menu::StatePlay");
    ModeState* play = page.menu.GetPlay();
    // A player who is not registered and cannot log in is offered the sign-up.
    page.Press("playonline");
    ASSERT_EQ(page.TopName(), "Ro3.Menu::StateSignup");
    // The pointer is used again after the detour over the terms page, so the test relies on the
    // menu returning to the same state object.
    auto* signup = dynamic_cast<Menu::StateSignup*>(page.Top());
    EXPECT_EQ(signup->GetDialogName(), String("signup"));
    EXPECT_EQ(signup->GetNextState(), play);
    EXPECT_EQ(signup->GetPreviousState(), play);
    // Through the terms page and back, the way back stays the play menu.
    page.Press("newregister");
    page.Press("back");
    ASSERT_EQ(page.TopName(), "Ro3.Menu::StateSignup");
    EXPECT_EQ(signup->GetPreviousState(), play);
    page.Press("back");
    EXPECT_EQ(page.TopName(), "Ro3.Menu::StatePlay");
}

// The state given to GoToSignup is the one that follows. The login form inherits it as its own
// next state, while staying offline goes there directly.
TEST(SignupStates, StayingOfflineGoesToTheNextStateAndLoginOpensTheForm)
{
    SignupMenu page;
    page.menu.GoToSignup(page.menu.GetPlay(), String());
    page.Press("login");
    ASSERT_EQ(page.TopName(), "Ro3.Menu::StateLogin");
    auto* login = dynamic_cast<Menu::StateLogin*>(page.Top());
    EXPECT_EQ(login->GetNextState(), page.menu.GetPlay());

    // Opened a second time because the login button has already left the sign-up page.
    page.menu.GoToSignup(page.menu.GetPlay(), String());
    page.Press("stayoffline");
    EXPECT_EQ(page.TopName(), "Ro3.Menu::StatePlay");
}

// The version is looked at before the player is. The blocks use separate menus, so the hash
// cleared in the first and the player registered in the second do not affect each other.
TEST(SignupStates, GoingOnlineChoosesTheUpdaterTheLoginFormOrTheNextState)
{
    {
        // Without a version hash the program must be updated first.
        SignupMenu page;
        page.scope.application.GetProperties()->SetString("versionhash", "");
        page.menu.GoToGoOnline(page.menu.GetPlay(), page.menu.GetMain(), true, String());
        EXPECT_EQ(page.TopName(), "Ro3.Menu::StateUpdater");
    }
    {
        SignupMenu page;
        page.scope.application.GetProperties()->SetString("versionhash", "Ski.7.abc");
        // Being registered without being logged in is what leads to the form. An unregistered
        // player in the same place is offered the sign-up.
        page.Player()->SetRegistered(true);
        // Next and back are different states, so the checks on the form would notice if the two
        // were mixed up.
        page.menu.GoToGoOnline(page.menu.GetPlay(), page.menu.GetMain(), true, String());
        ASSERT_EQ(page.TopName(), "Ro3.Menu::StateLogin");
        EXPECT_EQ(dynamic_cast<Menu::StateLogin*>(page.Top())->GetNextState(), page.menu.GetPlay());
        EXPECT_EQ(dynamic_cast<Menu::StateLogin*>(page.Top())->GetBackState(), page.menu.GetMain());

        // A registered player who is online already goes on to the next state.
        page.scope.protocol->SetLoggedIn(true);
        page.menu.GoToGoOnline(page.menu.GetPlay(), page.menu.GetMain(), true, String());
        EXPECT_EQ(page.TopName(), "Ro3.Menu::StatePlay");
    }
}

// A player already online who presses "Play online" is told under which nick
// he is online (the step would change nothing and said nothing); okay closes
// the box and the play menu stays.
TEST(SignupStates, PlayOnlineWhenAlreadyOnlineSaysUnderWhichNick)
{
    SignupMenu page;
    page.Player()->SetNickname(L"ann");
    page.scope.protocol->SetLoggedIn(true);
    page.menu.GoToPlay();
    ASSERT_EQ(page.TopName(), "Ro3.Menu::StatePlay");
    // An unchanged number of sent batches after the press shows that the message is made without
    // asking the server.
    const size_t batches = page.scope.protocol->sent.size();
    page.Press("playonline");
    EXPECT_EQ(page.TopName(), "Ro3.Menu::StatePlay");
    EXPECT_EQ(page.scope.protocol->sent.size(), batches);
    // The box is a further dialog of the play state and not a state of its own. The type name
    // therefore stays the same, and the box has to be looked up by name.
    GuiDialog* box = page.Top()->FindDialog("messagebox");
    ASSERT_NE(box, nullptr);
    auto* message = dynamic_cast<GuiText*>(box->FindElementById("messagebox_message", false));
    ASSERT_NE(message, nullptr);
    // The nick has to occur somewhere in the message; the words around it are left open. For the
    // failure output the text is narrowed character by character.
    EXPECT_NE(message->GetText().find(L"ann"), std::wstring::npos) << std::string(message->GetText().begin(), message->GetText().end());
    // Press would search the main dialog, so the box's own button is found here and handed to the
    // state directly.
    page.Top()->OnElementAction(box->FindElementById("okay", false));
    EXPECT_EQ(page.Top()->FindDialog("messagebox"), nullptr);
    EXPECT_EQ(page.TopName(), "Ro3.Menu::StatePlay");
}

} // namespace SignupStatesTestLocal
