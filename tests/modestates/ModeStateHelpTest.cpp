#include "modestates/ModeStateHelp.h"

#include "modestates/ChatPresenceLink.h"
#include "modestates/CommonModeBase.h"
#include "modestates/CommonStates.h"
#include "modestates/MenuNavigation.h"
#include "modestates/ModeStatesTestSupport.h"
#include "modestates/StateCredits.h"
#include "gui/text/GuiText.h"
#include "media/input/KeyEvent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ModeStateHelpTestLocal {

using namespace Ro3;
using namespace Ro3ModeStatesTest;

const char* kGui = "<gui>"
                   "<dialog id='background' width='1'/>"
                   "<dialog id='helpbutton' width='0.1'><button id='helpbox'/></dialog>"
                   "<dialog id='helpbox' width='0.5'><p id='title'/><p id='text'/><button id='enable'/>"
                   "<button id='okay'/></dialog>"
                   "<dialog id='credits' width='0.5'><button id='back'/></dialog>"
                   "</gui>";

// HelpPage has a text and a title, Empty has an entry without text, and Unexplained and Missing
// have no entry, which gives the tests a present, an empty and an absent help text.
const char* kStrings = "<strings><group><s id='helpbox_HelpPage'>How it works</s>"
                       "<s id='helpbox_HelpPage_title'>Racing</s><s id='dialog_help'>Help</s>"
                       "<s id='helpbox_Empty'></s></group></strings>";

class HelpPage : public ModeStateHelp {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(HelpPage, "Test.HelpPage", ModeStateHelp);

class Unexplained : public ModeStateHelp {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(Unexplained, "Test.Unexplained", ModeStateHelp);

// A menu that counts its ways back to the main page.
class CreditsMenu : public RecordingMode, public MenuNavigation {
public:
    void GoToMain() override { ++mains; }
    int mains = 0;
};

TEST(ModeStateHelp, AHelpButtonOnlyForStatesWithAHelpText)
{
    Scope scope(kGui, kStrings);
    RecordingMode mode;
    auto* page = new HelpPage();
    auto* other = new Unexplained();
    mode.RegisterState(page);
    mode.RegisterState(other);
    EXPECT_EQ(page->GetStateName(), String("HelpPage"));
    mode.OnActivation(page);
    EXPECT_EQ(DialogIds(page->GetOpenDialogs()), std::vector<std::string>{"helpbutton"});
    // Activation has already opened the button, so a second request must leave one dialog rather
    // than stack another.
    page->ShowHelpButton();
    EXPECT_EQ(page->GetOpenDialogs().size(), 1u);
    mode.ChangeState(other);
    EXPECT_TRUE(other->GetOpenDialogs().empty());
    // Coming back must open the button again, since it belongs to the activation and not to the
    // registration.
    mode.ChangeState(page);
    EXPECT_EQ(DialogIds(page->GetOpenDialogs()), std::vector<std::string>{"helpbutton"});
    mode.OnDeactivation();
}

TEST(CommonModeBase, TheHelpBoxOpensOnlyForANonEmptyHelpText)
{
    Scope scope(kGui, kStrings);
    CommonModeBase common;
    common.Initialize();
    common.OnActivation(nullptr);
    // An entry with empty text and an entry that does not exist are treated alike: neither puts a
    // state on top.
    common.ShowHelpBox("Empty");
    common.ShowHelpBox("Missing");
    EXPECT_EQ(common.GetTopState(), nullptr);
    common.ShowHelpBox("HelpPage");
    StateHelpBox* helpBox = common.GetHelpBox();
    ASSERT_EQ(common.GetTopState(), helpBox);
    EXPECT_EQ(helpBox->GetStateName(), String("HelpPage"));
    auto* title = dynamic_cast<GuiText*>(FindElement(helpBox->GetMainDialog(), "title"));
    ASSERT_NE(title, nullptr);
    // The title joins two strings: dialog_help gives "Help" and helpbox_HelpPage_title gives
    // "Racing".
    EXPECT_EQ(title->GetText(), L"Help: Racing");
    auto* text = dynamic_cast<GuiText*>(FindElement(helpBox->GetMainDialog(), "text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), L"How it works");
    helpBox->OnElementAction(FindElement(helpBox->GetMainDialog(), "okay"));
    EXPECT_EQ(common.GetTopState(), nullptr);
    common.OnDeactivation();
}

TEST(StateCredits, BackOrAKeyReleaseOutsideTheMouseLeadsToTheMainPage)
{
    Scope scope(kGui, kStrings);
    CreditsMenu menu;
    auto* credits = new Ro3::Menu::StateCredits();
    menu.RegisterState(credits);
    menu.OnActivation(credits);
    ASSERT_NE(credits->GetMainDialog(), nullptr);
    credits->OnElementAction(FindElement(credits->GetMainDialog(), "back"));
    EXPECT_EQ(menu.mains, 1);

    struct Case {
        int32_t device;
        bool pressed;
        bool handled;
    };
    // Only a release counts, and not from device 1, the mouse: {2, false} leads to the main page,
    // while {0, true} and {1, false} do nothing.
    const Case cases[] = {{0, false, true}, {2, false, true}, {0, true, false}, {1, false, false}};
    for (const Case& c : cases) {
        // The back button has already raised the count to 1, so each case compares the difference
        // and not the total.
        const int before = menu.mains;
        Ptr<KeyEvent> key(new KeyEvent());
        key->Set(c.device, 5, 0, c.pressed, nullptr);
        credits->HandleEvent(key.Get());
        EXPECT_EQ(menu.mains - before, c.handled ? 1 : 0) << c.device << c.pressed;
    }
    menu.OnDeactivation();
}

// Records what the common mode tells the chat program.
class RecordingChat : public ChatPresenceLink {
public:
    void SendActiveStatus(int32_t status, const std::wstring&) override { statuses.push_back(status); }
    int32_t GetContactPresence(const std::wstring& nick) override { return nick == L"bob" ? 2 : 0; }
    void SetUpActionButton(GuiDialog*, const String&, const std::wstring&) override {}
    std::vector<int32_t> statuses;
};

TEST(CommonModeBase, TheChatHearsABusyChangeOnlyWhenAskedTo)
{
    Scope scope(kGui, kStrings);
    RecordingChat chat;
    SetChatPresenceLink(&chat);
    CommonModeBase common;
    common.SetBusy(true, false);
    common.SetBusy(true, true);
    common.SetRacing(false, true);
    common.SetRacing(false, true);
    common.SetBusy(true, true);
    // Five calls leave just two statuses, 1 and then 2, so at least three of them send nothing,
    // among them the first, which passes false.
    EXPECT_EQ(chat.statuses, (std::vector<int32_t>{1, 2}));
    // The link points to a local object, so it is taken out before chat goes out of scope.
    SetChatPresenceLink(nullptr);
}

} // namespace ModeStateHelpTestLocal
