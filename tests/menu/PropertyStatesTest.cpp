/*
 * Runs the menu's property, acquire and un-acquire states against a recorded protocol, checking
 * what each sends and where the state stack stands afterwards. Every test builds a PropertyMenu,
 * which opens the menu with the play state on top, and then enters the state under test. Entering
 * one of these states sends a batch, whose commands are read back from the protocol's sent list.
 * Server text goes in through the scope's Answer and pushes through HandleEvent. A batch has to be
 * sent before it can be read or answered.
 */
#include "menu/PropertyStates.h"

#include "app/application/CommonModeAccess.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/ProtocolPacket.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace PropertyStatesTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='playmenu'><button id='training'/><button id='back'/></dialog>"
                         "<dialog id='acquire'><p id='message'/><p id='time'/><button id='cancel'/></dialog>"
                         "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/>"
                         "<button id='retry'/><button id='okay'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";

// Keeps the busy argument of each SetRacing call in order, so a test sees both the values and the
// number of calls: {true, false} means set once and cleared once.
class BusyCommon : public CommonModeAccess {
public:
    void SetRacing(bool busy, bool) override { calls.push_back(busy); }
    void ShowHelpBox(const String&) override {}
    std::vector<bool> calls;
};

// Records the key the cancel button's text is aliased to.
class RecordingUnAcquire : public StateUnAcquire {
public:
    void SetTextKey(const String& token, const String& key) override
    {
        if (token == String("dialog_cancel"))
            cancelKey = key.GetText();
        StateUnAcquire::SetTextKey(token, key);
    }
    std::string cancelKey;
};

class TestMenu : public MenuModeBase {
public:
    CommonModeAccess* GetCommonMode() override { return &common; }
    // The error test casts the un-acquire state to RecordingUnAcquire, so this factory has to
    // return that type.
    StateMachineState* CreateUnAcquire() override { return new RecordingUnAcquire(); }
    BusyCommon common;
};

struct PropertyMenu {
    PropertyMenu() : scope(kGui), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        // The stack is now two states deep, the depth the un-acquire test expects to find again
        // after the answer.
        menu.PushState(menu.GetPlay());
    }
    ~PropertyMenu()
    {
        // The mode closes while the profiles are still attached; the pointer is cleared last
        // because profiles dies with this fixture.
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    std::string Top() const
    {
        StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    // Lists one batch's commands as command:name, so a request with an empty name reads
    // "getproperty:". The index counts sent batches from 0, and at() throws when there is no such
    // batch. Names are narrowed character by character, which keeps plain ASCII intact.
    std::vector<std::string> Sent(int32_t batchIndex)
    {
        std::vector<std::string> names;
        CommandBatch* batch = scope.protocol->sent.at(static_cast<size_t>(batchIndex)).get();
        for (int32_t i = 0; i < batch->GetCount(); ++i) {
            const std::wstring name = batch->GetCommand(i)->GetRequestPacket()->GetValue("name");
            names.push_back(std::string(batch->GetCommand(i)->GetName().GetText()) + ":" +
                            std::string(name.begin(), name.end()));
        }
        return names;
    }

    // Members are destroyed in reverse order: the menu goes first, while the scope and the
    // profiles it was opened with still exist, and host outlives profiles, which was given its
    // address.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    TestMenu menu;
};

TEST(PropertyStates, GetPropertySendsOneCommandPerNameOrOneEmptyNameAndStoresTheCountry)
{
    PropertyMenu menu;
    auto* state = dynamic_cast<StateGetProperty*>(menu.menu.GetGetProperty());
    ASSERT_NE(state, nullptr);
    menu.menu.PushState(state);
    EXPECT_EQ(menu.Sent(0), std::vector<std::string>{"getproperty:"});
    // The extra shoesize entry must not keep the country beside it from reaching the active
    // profile.
    menu.scope.Answer(menu.menu, state, "getproperty;0;(country,49);(shoesize,12)\n");
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StatePlay");
    EXPECT_EQ(menu.profiles.FindProfile("a")->GetPlayerCountry(), 49);

    // Set and Add build the list in order, so the second batch holds two commands, and its answer
    // carries one line for each.
    state->SetPropertyNames({"appearance"});
    state->AddPropertyName("country");
    menu.menu.PushState(state);
    EXPECT_EQ(menu.Sent(1), (std::vector<std::string>{"getproperty:appearance", "getproperty:country"}));
    menu.scope.Answer(menu.menu, state, "getproperty;0\ngetproperty;0\n");
    // The names last one activation.
    EXPECT_TRUE(state->GetPropertyNames().empty());
}

TEST(PropertyStates, CancellingTheAcquireWaitGivesTheMatchUpAndClearsTheBusyFlagOnce)
{
    PropertyMenu menu;
    menu.menu.GoToAcquire();
    ASSERT_EQ(menu.Top(), "Ro3.StateAcquire");
    EXPECT_EQ(menu.menu.common.calls, std::vector<bool>{true});
    // The batch's answer leaves the wait standing.
    menu.scope.Answer(menu.menu, menu.menu.GetAcquire(), "");
    EXPECT_EQ(menu.Top(), "Ro3.StateAcquire");
    dynamic_cast<StateAcquire*>(menu.menu.GetAcquire())->Cancel();
    EXPECT_EQ(menu.Top(), "Ro3.StateUnAcquire");
    EXPECT_EQ(menu.menu.common.calls, (std::vector<bool>{true, false}));
    // The un-acquire state sends its command on entry, so the command is in the newest batch, at
    // the last index.
    EXPECT_EQ(menu.Sent(static_cast<int32_t>(menu.scope.protocol->sent.size()) - 1),
              std::vector<std::string>{"unacquirematch:"});
}

// The server reaches a waiting player only with an answer: once the batch
// that opened the wait is answered, the wait asks for its pushes (a batch of
// the authorization alone) every two seconds, never while one is on its way,
// and takes the match one of them brings.
TEST(PropertyStates, TheAcquireWaitAsksForItsPushesEveryTwoSecondsAndTakesTheCreatedMatch)
{
    PropertyMenu menu;
    menu.menu.GoToAcquire();
    ASSERT_EQ(menu.Top(), "Ro3.StateAcquire");
    ASSERT_EQ(1, menu.scope.protocol->flushes);
    StateMachineState* acquire = menu.menu.GetAcquire();
    acquire->Update(5.0);
    EXPECT_EQ(1, menu.scope.protocol->flushes) << "the first batch is still on its way";
    menu.scope.Answer(menu.menu, acquire, "");
    // The five seconds spent before the answer do not count, or this step would already poll. 1.5
    // + 0.5 reaches the two seconds exactly, and that is enough.
    acquire->Update(1.5);
    EXPECT_EQ(1, menu.scope.protocol->flushes);
    acquire->Update(0.5);
    ASSERT_EQ(2, menu.scope.protocol->flushes);
    EXPECT_EQ(0, menu.scope.protocol->sent.back()->GetCount()) << "the authorization alone";
    acquire->Update(3.0);
    EXPECT_EQ(2, menu.scope.protocol->flushes);
    menu.scope.Answer(menu.menu, acquire, "");
    acquire->Update(2.0);
    EXPECT_EQ(3, menu.scope.protocol->flushes);
    // The answer to that poll brings the match: the wait ends with it.
    auto push = Ro3ModeStatesTest::MakePush<PushEventCreateMatch>(
        {{"command", L"pushcreatematch"}, {"matchid", L"2000001"}, {"trackid", L"1"}, {"weatherid", L"3"}});
    menu.menu.HandleEvent(push.get());
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StatePlay");
    EXPECT_NE(dynamic_cast<StateAcquire*>(acquire)->GetMatch(), nullptr);
}

// The wait's clock shows how long the player has waited, in minutes and
// seconds, and starts again at 00:00 with the next wait.
TEST(PropertyStates, TheAcquireClockCountsTheWait)
{
    PropertyMenu menu;
    menu.menu.GoToAcquire();
    auto* acquire = dynamic_cast<StateAcquire*>(menu.menu.GetAcquire());
    ASSERT_NE(acquire, nullptr);
    auto clock = [&] {
        GuiDialog* dialog = acquire->GetMainDialog();
        auto* text = dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElementById("time", false)) : nullptr;
        return text != nullptr ? text->GetText() : std::wstring(L"<none>");
    };
    // Frames add up across the steps: 0.0, 0.4, 1.1, 32.0 and 3659.5 seconds. The clock drops the
    // fraction, so 1.1 shows 00:01, and it has no hours, so 3659.5 shows 60:59 rather than rolling
    // over at sixty minutes.
    const struct {
        double frame;
        const wchar_t* shown;
    } steps[] = {{0.0, L"00:00"}, {0.4, L"00:00"}, {0.7, L"00:01"}, {30.9, L"00:32"}, {3600.0 + 27.5, L"60:59"}};
    for (const auto& step : steps) {
        acquire->Update(step.frame);
        EXPECT_EQ(clock(), step.shown) << step.frame;
    }
    // A NaN frame has to be dropped: added to the sum, it would leave the time NaN for the rest of
    // the wait.
    acquire->Update(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(clock(), L"60:59");
    menu.menu.PopState();
    menu.menu.GoToAcquire();
    // A frame of zero length adds no time, so the text shows the value the new wait starts from.
    acquire->Update(0.0);
    EXPECT_EQ(clock(), L"00:00");
}

TEST(PropertyStates, TheUnAcquireAnswerPopsOnceAndAMatchCreatedMeanwhileIsKept)
{
    {
        PropertyMenu menu;
        menu.menu.PushState(menu.menu.GetUnAcquire());
        ASSERT_EQ(menu.Top(), "Ro3.StateUnAcquire");
        menu.scope.Answer(menu.menu, menu.menu.GetUnAcquire(), "unacquirematch;0\n");
        // Only the un-acquire state went; the page below stays.
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StatePlay");
        EXPECT_EQ(menu.menu.GetStateCount(), 2);
    }
    {
        PropertyMenu menu;
        menu.menu.PushState(menu.menu.GetUnAcquire());
        // This push names no match or track, yet the state keeps a match from it and leaves
        // without waiting for the un-acquire answer.
        auto push = Ro3ModeStatesTest::MakePush<PushEventCreateMatch>({{"command", L"pushcreatematch"}});
        menu.menu.HandleEvent(push.get());
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StatePlay");
        EXPECT_NE(dynamic_cast<StateUnAcquire*>(menu.menu.GetUnAcquire())->GetMatch(), nullptr);
    }
}

TEST(PropertyStates, UnAcquireErrorSevenHundredOffersGivingUp)
{
    // Code 700 changes the cancel text to "dialog_giveup"; its neighbour 701 shows another error
    // leaving the entry text "dialog_disconnect" in place.
    for (const auto& [code, key] : std::vector<std::pair<int32_t, const char*>>{{700, "dialog_giveup"},
                                                                                 {701, "dialog_disconnect"}}) {
        PropertyMenu menu;
        auto* state = dynamic_cast<RecordingUnAcquire*>(menu.menu.GetUnAcquire());
        menu.menu.PushState(state);
        EXPECT_EQ(state->cancelKey, "dialog_disconnect");
        menu.scope.Answer(menu.menu, state, "unacquirematch;" + std::to_string(code) + ";too late\n");
        EXPECT_TRUE(state->IsErrorShown());
        EXPECT_EQ(menu.Top(), "Ro3.StateUnAcquire");
        EXPECT_EQ(state->cancelKey, key) << code;
    }
}

} // namespace PropertyStatesTestLocal
