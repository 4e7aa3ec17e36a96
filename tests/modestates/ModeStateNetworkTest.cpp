/*
 * Checks states that send protocol commands on activation and then wait in a box for the answer.
 * Test senders queue their commands, ManualProtocol keeps the flushed batch, and Scope::Answer
 * parses a hand-written reply into it and passes it to the mode as a session event. The tests then
 * look at the top state, the open box and the counts of flushes and cancels. Time passes only
 * through Update, and a sender's next and cancel fields must be set before it is activated.
 */
#include "modestates/ModeStateNetwork.h"

#include "modestates/ModeStatesTestSupport.h"
#include "modestates/NetworkStates.h"
#include "modestates/UpdaterHandOver.h"
#include "net/protocol/ServerErrorCodes.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "gui/text/GuiText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ModeStateNetworkTestLocal {

using namespace Ro3;
using namespace Ro3ModeStatesTest;

// The plain box and the retry box are separate dialogs with buttons of the same ids, so a button
// has to be looked up inside the box that is open. Each message element is named after its box
// with "_message" added, which BoxMessage relies on.
const char* kGui = "<gui>"
                   "<dialog id='screen' width='0.5'><button id='go'/></dialog>"
                   "<dialog id='background' width='1'/>"
                   "<dialog id='networkbox' width='0.5'><p id='networkbox_message'/><p id='networkbox_retry'/>"
                   "<button id='cancel'/><button id='retry'/><button id='okay'/></dialog>"
                   "<dialog id='networkbox_retry' width='0.5'><p id='networkbox_retry_message'/>"
                   "<button id='retry'/><button id='cancel'/></dialog>"
                   "</gui>";

// The text of networkbox_message is empty on purpose, so whatever a test reads there was put in by
// the state. ERROR_NEWTHING has no entry, which makes it the unknown code word.
const char* kStrings = "<strings><group><s id='transfer_x'>Sending</s><s id='dialog_update'>Update</s>"
                       "<s id='networkbox_message'></s><s id='networkbox_retry'>Retry</s>"
                       "<s id='message_network_retry'>No answer. Again?</s>"
                       "<s id='ERROR_NOTOURNAMENT'>There is no such tournament.</s>"
                       "<s id='message_updater_failed'>No updater here.</s>"
                       "<s id='message_updater_noinstall'>Nothing to update here.</s></group></strings>";

// A network state that sends one command per word and records what it is told.
#define RO3_TEST_SENDER(Name, Base)                                                                        \
    class Name : public Base {                                                                             \
        RO3_DECLARE_RTTI                                                                                   \
    public:                                                                                                \
        void OnActivation(StateMachineState* previous) override                                            \
        {                                                                                                  \
            ++activations;                                                                                 \
            SetNextStates(next, cancel);                                                                   \
            Base::OnActivation(previous);                                                                  \
        }                                                                                                  \
        void Send() override                                                                               \
        {                                                                                                  \
            for (const char* word : words)                                                                 \
                AddCommand(new ProtocolCommand(this, String(word)));                                       \
            Base::Send();                                                                                  \
        }                                                                                                  \
        void ResponseOkay(ProtocolCommand* command) override { okay.push_back(command->GetName().GetText()); } \
        String GetTransferKey() const override { return transferKey; }                                     \
        std::vector<const char*> words{"a"};                                                               \
        StateMachineState* next = nullptr;                                                                 \
        StateMachineState* cancel = nullptr;                                                               \
        std::vector<std::string> okay;                                                                     \
        int activations = 0;                                                                               \
        String transferKey;                                                                                \
    };                                                                                                     \
    RO3_IMPLEMENT_RTTI(Name, "Test." #Name, Base);

// The three senders share one body and differ in their base, so differences in where they go come
// from the base. OnActivation hands next and cancel over before the base runs, because the base
// sends during activation; changing these fields later has no effect until the next activation.
// Send adds its commands first and then calls the base's Send, so all the words travel in one
// batch.
RO3_TEST_SENDER(PlainSender, ModeStateNetwork)
RO3_TEST_SENDER(StackSender, ModeStateNetworkStack)
RO3_TEST_SENDER(MixSender, ModeStateNetworkMix)
#undef RO3_TEST_SENDER

class Screen : public ModeStateBase {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(Screen, "Test.NetworkScreen", ModeStateBase);

class Target : public ModeStateBase {
    RO3_DECLARE_RTTI
};
RO3_IMPLEMENT_RTTI(Target, "Test.NetworkTarget", ModeStateBase);

// A mode with a screen at the bottom, a target and the three senders.
struct SenderMode {
    // The pointers are set by the member initializers before this body runs. Activating screen
    // gives pushed senders a state to fall back to, which the tests recognise as
    // "Test.NetworkScreen".
    SenderMode()
    {
        // The casts give the list a single element type, without which the braces could not be
        // deduced.
        for (StateMachineState* state : {static_cast<StateMachineState*>(screen), static_cast<StateMachineState*>(target),
                                         static_cast<StateMachineState*>(plain), static_cast<StateMachineState*>(stack),
                                         static_cast<StateMachineState*>(mix)})
            mode.RegisterState(state);
        mode.OnActivation(screen);
    }
    // Deactivates while the mode and the Scope's system still exist, so a SenderMode has to be
    // declared after its Scope.
    ~SenderMode() { mode.OnDeactivation(); }

    RecordingMode mode;
    Screen* screen = new Screen();
    Target* target = new Target();
    PlainSender* plain = new PlainSender();
    StackSender* stack = new StackSender();
    MixSender* mix = new MixSender();
};

// Presses a button of the box the state currently names, be it the plain or the retry box. A
// failed ASSERT leaves only this helper, and the calling test runs on.
void Click(ModeStateNetwork* state, const char* id)
{
    GuiDialog* box = state->FindDialog(state->GetBoxName());
    ASSERT_NE(box, nullptr) << id;
    GuiElement* element = FindElement(box, id);
    ASSERT_NE(element, nullptr) << id;
    state->OnElementAction(element);
}

TEST(ModeStateNetwork, ABatchWhoseSecondCommandFailsAnswersTheFirstAndShowsOneErrorBox)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    setup.plain->words = {"a", "b", "c"};
    setup.plain->next = setup.target;
    setup.mode.ChangeState(setup.plain);
    // Activation alone has flushed once, with the three words in a single batch.
    ASSERT_EQ(scope.protocol->flushes, 1);
    ASSERT_EQ(scope.protocol->sent.back()->GetCount(), 3);
    EXPECT_NE(setup.plain->FindDialog("networkbox"), nullptr);

    // The reply has no line for c. The zero after a leads to ResponseOkay, while the 14 after b
    // shows the error box, so the move to target does not happen although next is set.
    scope.Answer(setup.mode, setup.plain, "a;0\nb;14;no such tournament\n\n");
    EXPECT_EQ(setup.plain->okay, std::vector<std::string>{"a"});
    EXPECT_TRUE(setup.plain->IsErrorShown());
    EXPECT_EQ(setup.mode.GetTopState(), setup.plain);
    EXPECT_EQ(setup.plain->GetMovesDone(), 0);
    // The wait box and the error box share one dialog, so exactly one may be open after the
    // failure.
    EXPECT_EQ(DialogIds(setup.plain->GetOpenDialogs()), std::vector<std::string>{"networkbox"});
    // The server's text is shown as it stands.
    auto* message = dynamic_cast<GuiText*>(FindElement(setup.plain->GetMainDialog(), "networkbox_message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->GetText(), L"no such tournament");
}

// The server names its errors by code words: a word the string table has a
// text for shows that text, an unknown word or a sentence stands as sent.
TEST(ModeStateNetwork, AnErrorCodeWordShowsThePlayersText)
{
    struct Case {
        const char* answer;
        const wchar_t* shown;
    };
    // The first word is found in the string table and replaced by its text; the second is not
    // found and the third is a sentence, so both appear unchanged.
    for (const Case& c : {Case{"a;14;ERROR_NOTOURNAMENT\n", L"There is no such tournament."},
                          Case{"a;14;ERROR_NEWTHING\n", L"ERROR_NEWTHING"},
                          Case{"a;14;no such tournament\n", L"no such tournament"}}) {
        Scope scope(kGui, kStrings);
        SenderMode setup;
        setup.mode.ChangeState(setup.plain);
        scope.Answer(setup.mode, setup.plain, c.answer);
        ASSERT_TRUE(setup.plain->IsErrorShown()) << c.answer;
        auto* message = dynamic_cast<GuiText*>(FindElement(setup.plain->GetMainDialog(), "networkbox_message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetText(), c.shown) << c.answer;
    }
}

// When each command is answered with 0, the state changes to next by itself, without a button
// press.
TEST(ModeStateNetwork, AnAnsweredBatchMovesOnToTheNextState)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    setup.plain->words = {"a", "b"};
    setup.plain->next = setup.target;
    setup.mode.ChangeState(setup.plain);
    scope.Answer(setup.mode, setup.plain, "a;0\nb;0\n");
    EXPECT_EQ(setup.plain->okay, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(setup.mode.GetTopState(), setup.target);
    EXPECT_EQ(setup.plain->GetMovesDone(), 1);
    // Next and cancel states last one activation.
    EXPECT_EQ(setup.plain->GetNextState(), nullptr);
}

TEST(ModeStateNetwork, StackAndMixDecideWhereTheyGoWhenDone)
{
    struct Case {
        const char* name;
        bool mix;
        bool withNext;
        bool fails;
        const char* top;  // the top state afterwards
    };
    // A stack sender pops on success and ignores next, but stays on top after an error. A mix
    // sender with a next state changes to it on success and stays on an error; without one it pops
    // in both cases, so its error box goes with it.
    const Case cases[] = {
        {"stack answered", false, false, false, "Test.NetworkScreen"},
        {"stack failed stays", false, false, true, "Test.StackSender"},
        {"stack with next pops all the same", false, true, false, "Test.NetworkScreen"},
        {"mix without next", false, false, false, "Test.NetworkScreen"},
        {"mix without next pops over its error box", true, false, true, "Test.NetworkScreen"},
        {"mix with next changes", true, true, false, "Test.NetworkTarget"},
        {"mix with next and an error stays", true, true, true, "Test.MixSender"},
    };
    for (const Case& c : cases) {
        Scope scope(kGui, kStrings);
        SenderMode setup;
        // One branch is cast to the common base because the two sender types do not convert to
        // each other in a conditional expression.
        ModeStateNetwork* state = c.mix ? static_cast<ModeStateNetwork*>(setup.mix) : setup.stack;
        // Both senders get the target, so the stack row shows that next is ignored and not merely
        // unset. It must happen before PushState, since activation reads the fields.
        if (c.withNext) {
            setup.mix->next = setup.target;
            setup.stack->next = setup.target;
        }
        setup.mode.PushState(state);
        // The failing reply leaves the message part empty, so only the code 14 marks the error.
        scope.Answer(setup.mode, state, c.fails ? "a;14;\n" : "a;0\n");
        ASSERT_NE(setup.mode.GetTopState(), nullptr) << c.name;
        EXPECT_STREQ(setup.mode.GetTopState()->GetType().GetName(), c.top) << c.name;
    }
}

TEST(ModeStateNetwork, ButtonsOfTheErrorBox)
{
    struct Case {
        const char* name;
        bool mix;
        const char* button;
        bool withNext;
        bool withCancel;
        const char* top;
        int cancels;
    };
    // The last column counts calls of the protocol's Cancel: the cancel button makes one, okay
    // makes none. For a mix sender, cancel leads to the cancel state or pops without one, and okay
    // leads to next.
    const Case cases[] = {
        {"stack cancel pops", false, "cancel", false, false, "Test.NetworkScreen", 1},
        {"stack okay pops", false, "okay", false, false, "Test.NetworkScreen", 0},
        {"mix cancel to its cancel state", true, "cancel", false, true, "Test.NetworkTarget", 1},
        {"mix cancel without one pops", true, "cancel", false, false, "Test.NetworkScreen", 1},
        {"mix okay to its next state", true, "okay", true, false, "Test.NetworkTarget", 0},
    };
    for (const Case& c : cases) {
        Scope scope(kGui, kStrings);
        SenderMode setup;
        ModeStateNetwork* state = c.mix ? static_cast<ModeStateNetwork*>(setup.mix) : setup.stack;
        setup.mix->next = c.withNext ? setup.target : nullptr;
        setup.mix->cancel = c.withCancel ? setup.target : nullptr;
        // The box waits for the player, whatever the kind does when done.
        state->SetFinishOnDone(false);
        setup.mode.PushState(state);
        // The command itself succeeds with 0; the 5 is set on the session event, so this error
        // concerns the whole session and not one command.
        scope.Answer(setup.mode, state, "a;0\n", 5);
        // Without this the click would go to a state that has already left, and the result would
        // say nothing about the button.
        ASSERT_EQ(setup.mode.GetTopState(), state) << c.name;
        Click(state, c.button);
        EXPECT_STREQ(setup.mode.GetTopState()->GetType().GetName(), c.top) << c.name;
        EXPECT_EQ(scope.protocol->cancels, c.cancels) << c.name;
    }
}

// Okay closes the error, but a plain sender without a next state has nowhere to go. It stays on
// top with its box open, and the flush count of 1 shows that the request is not repeated.
TEST(ModeStateNetwork, OkayWithoutANextStateReopensTheWaitBoxAndSendsNothing)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    setup.mode.ChangeState(setup.plain);
    scope.Answer(setup.mode, setup.plain, "a;14;\n");
    ASSERT_TRUE(setup.plain->IsErrorShown());
    Click(setup.plain, "okay");
    EXPECT_EQ(setup.mode.GetTopState(), setup.plain);
    EXPECT_EQ(scope.protocol->flushes, 1);
    EXPECT_EQ(DialogIds(setup.plain->GetOpenDialogs()), std::vector<std::string>{"networkbox"});
}

// Frames of a quarter second each, over the seconds given.
void Wait(ModeStateNetwork* state, double seconds)
{
    // The added half frame rounds the time to whole frames despite floating-point error: 1.5
    // seconds gives six frames, as the seventh would need 1.5 + 0.125 to be below 1.5. Frames must
    // stay short, because Update counts only a little of a long one.
    for (double waited = 0.0; waited + 0.125 < seconds; waited += 0.25)
        state->Update(0.25);
}

std::wstring BoxMessage(ModeStateNetwork* state)
{
    // Builds the id from the current box, so networkbox leads to networkbox_message and
    // networkbox_retry to networkbox_retry_message. A closed box or a missing element ends in the
    // placeholder text, so a comparison fails instead of following a null pointer.
    auto* text = dynamic_cast<GuiText*>(FindElement(state->FindDialog(state->GetBoxName()), (state->GetBoxName() + "_message").GetText()));
    return text != nullptr ? text->GetText() : L"<no message>";
}

// A request the server does not answer within the time limit is given up
// (the transfer cancelled) and the retry box asks: "retry" sends the same
// request again and its answer still leads to the next state; "cancel" goes
// to the cancel state.
TEST(ModeStateNetwork, ARequestWithoutAnAnswerInTimeIsGivenUpAndTheRetryBoxAsks)
{
    // Both buttons need a fresh request that has timed out, so each run builds its own Scope and
    // mode.
    for (const bool retry : {true, false}) {
        Scope scope(kGui, kStrings);
        SenderMode setup;
        setup.plain->next = setup.target;
        setup.plain->cancel = setup.screen;
        setup.mode.ChangeState(setup.plain);
        ASSERT_EQ(scope.protocol->flushes, 1);
        // The limit is read from the state, so the test follows when the limit changes.
        const double limit = setup.plain->GetAnswerTimeLimit();
        ASSERT_GT(limit, 0.0);

        // This stops one second short of the limit, and the next 1.5 seconds end half a second
        // past it, which brackets the moment of giving up.
        Wait(setup.plain, limit - 1.0);
        EXPECT_TRUE(setup.plain->IsAnswerPending());
        EXPECT_EQ(DialogIds(setup.plain->GetOpenDialogs()), std::vector<std::string>{"networkbox"});
        Wait(setup.plain, 1.5);
        EXPECT_FALSE(setup.plain->IsAnswerPending());
        EXPECT_TRUE(setup.plain->IsTimedOut());
        EXPECT_TRUE(setup.plain->IsErrorShown());
        EXPECT_EQ(scope.protocol->cancels, 1);
        // The retry box replaces the wait box rather than opening over it.
        EXPECT_EQ(DialogIds(setup.plain->GetOpenDialogs()), std::vector<std::string>{"networkbox_retry"});
        EXPECT_EQ(BoxMessage(setup.plain), L"No answer. Again?");
        // The box waits for the player: the time runs no more.
        Wait(setup.plain, 2 * limit);
        EXPECT_EQ(scope.protocol->cancels, 1);
        EXPECT_EQ(setup.mode.GetTopState(), setup.plain);

        // Cancel leads to the screen without a new request, so the flush count stays at 1.
        if (!retry) {
            Click(setup.plain, "cancel");
            EXPECT_EQ(setup.mode.GetTopState(), setup.screen);
            EXPECT_EQ(scope.protocol->flushes, 1);
            continue;
        }
        Click(setup.plain, "retry");
        EXPECT_EQ(scope.protocol->flushes, 2);
        // The repeated batch holds one command again; a count of 2 would mean that the old command
        // was sent along with the new one.
        ASSERT_EQ(scope.protocol->sent.back()->GetCount(), 1);
        EXPECT_EQ(DialogIds(setup.plain->GetOpenDialogs()), std::vector<std::string>{"networkbox"});
        EXPECT_FALSE(setup.plain->IsErrorShown());
        EXPECT_TRUE(setup.plain->IsAnswerPending());
        // The wait starts again from zero, otherwise the second request would time out on its
        // first frame.
        EXPECT_EQ(setup.plain->GetAnswerWait(), 0.0);
        // Answer replies to the last flushed batch, which is now the repeated one.
        scope.Answer(setup.mode, setup.plain, "a;0\n");
        EXPECT_EQ(setup.plain->okay, std::vector<std::string>{"a"});
        EXPECT_EQ(setup.mode.GetTopState(), setup.target);
    }
}

// An answer in time ends the wait: an error box shown for it stays as it is.
// One long frame (the program stalled) counts only a little of the wait.
TEST(ModeStateNetwork, AStalledFrameCountsOnlyALittleOfTheWait)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    setup.mode.ChangeState(setup.plain);
    // A single frame of ten times the limit would end the request if it counted in full. Only
    // kMostCountedFrameSeconds is added, so the request is still pending and nothing is cancelled.
    setup.plain->Update(10 * setup.plain->GetAnswerTimeLimit());
    EXPECT_TRUE(setup.plain->IsAnswerPending());
    EXPECT_EQ(setup.plain->GetAnswerWait(), ModeStateNetwork::kMostCountedFrameSeconds);
    EXPECT_EQ(scope.protocol->cancels, 0);
}

TEST(ModeStateNetwork, AnAnsweredRequestIsNeverGivenUp)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    setup.mode.ChangeState(setup.plain);
    Wait(setup.plain, setup.plain->GetAnswerTimeLimit() / 2);
    scope.Answer(setup.mode, setup.plain, "a;14;no such tournament\n");
    EXPECT_FALSE(setup.plain->IsAnswerPending());
    // With the half limit before the answer, 2.5 limits pass in total, so a wait that was still
    // running would have been given up by now.
    Wait(setup.plain, 2 * setup.plain->GetAnswerTimeLimit());
    EXPECT_FALSE(setup.plain->IsTimedOut());
    EXPECT_EQ(scope.protocol->cancels, 0);
    EXPECT_EQ(DialogIds(setup.plain->GetOpenDialogs()), std::vector<std::string>{"networkbox"});
    EXPECT_EQ(BoxMessage(setup.plain), L"no such tournament");
}

// An ordinary retry activates the state a second time with itself as previous state, which sends
// the request again and clears the error. The exit process stays empty, because error 14 does not
// lead to the update.
TEST(ModeStateNetwork, RetryRestartsTheStateAsItsOwnPrevious)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    setup.mode.ChangeState(setup.plain);
    scope.Answer(setup.mode, setup.plain, "a;14;\n");
    Click(setup.plain, "retry");
    EXPECT_EQ(setup.plain->activations, 2);
    EXPECT_EQ(setup.plain->GetPreviousState(), setup.plain);
    EXPECT_EQ(scope.protocol->flushes, 2);
    EXPECT_FALSE(setup.plain->IsErrorShown());
    EXPECT_TRUE(scope.system.GetExitProcess().IsEmpty());
}

// With an invalid version, "retry" offers the update: with an updater program
// beside the game and an installation in the working folder the game ends and
// the updater is its exit process; otherwise the box says why and the game
// goes on.
TEST(ModeStateNetwork, RetryWithAnInvalidVersionStartsTheUpdaterWithTheProgramsArgumentsWhenItCan)
{
    struct Case {
        bool program;
        bool installation;
        const wchar_t* message; // the box's text, null when the hand-over is made
    };
    // Each of the two failing rows lacks one condition and has its own message. The row with both
    // makes the hand-over, so it has no message to compare.
    const Case cases[] = {
        {true, true, nullptr}, {false, true, L"No updater here."}, {true, false, L"Nothing to update here."}};
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.program) {
            folder.Write("updater", std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
            // The file is written first and then marked as one its owner may run, as an updater
            // program would be.
            std::filesystem::permissions(folder.Path() + "updater", std::filesystem::perms::owner_all);
        }
        // An installation is told by config.bin. The other name still fills the install folder, so
        // that row tests the missing file and not a missing folder.
        folder.Write(c.installation ? "install/config.bin" : "install/other.bin", std::vector<uint8_t>{'x'});
        // Path ends with a separator, as the line above that appends "updater" shows, and the
        // folder is handed over without it.
        UpdaterHandOver::SetProgramFolder(folder.Path().substr(0, folder.Path().size() - 1));
        UpdaterHandOver::SetWorkingFolder(folder.Path() + "install");
        Scope scope(kGui, kStrings);
        // The program's path is quoted and contains a blank, so cutting at the first blank would
        // leave part of it among the arguments. What should remain is "-game Ski -edition demo".
        scope.system.commandLine = "\"/opt/my games/game\" -game Ski -edition demo";
        SenderMode setup;
        setup.mode.ChangeState(setup.plain);
        // Code 3 is what makes the protocol report an invalid version, and that changes both the
        // label and the effect of the retry button.
        scope.Answer(setup.mode, setup.plain, "a;3;\n");
        ASSERT_TRUE(scope.protocol->IsVersionInvalid());
        // The retry button offers the update.
        auto* retry = dynamic_cast<GuiText*>(FindElement(setup.plain->GetMainDialog(), "networkbox_retry"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->GetText(), L"Update");
        // The capture starts just before the click, so the counts cover only what the click logs.
        LogCapture log;
        Click(setup.plain, "retry");
        if (c.message == nullptr) {
            EXPECT_EQ(std::string(scope.system.GetExitProcess().GetText()),
                      folder.Path() + "updater -game Ski -edition demo");
            EXPECT_EQ(log.Count("System::Shutdown() ERROR_INVALID_VERSION"), 1);
        } else {
            EXPECT_TRUE(scope.system.GetExitProcess().IsEmpty());
            EXPECT_EQ(log.Count("System::Shutdown() ERROR_INVALID_VERSION"), 0);
            ASSERT_NE(setup.plain->GetMainDialog(), nullptr);
            EXPECT_EQ(setup.plain->GetMainDialog()->GetId(), String("networkbox"));
            auto* message =
                dynamic_cast<GuiText*>(FindElement(setup.plain->GetMainDialog(), "networkbox_message"));
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->GetText(), c.message);
        }
        // In all three rows the state is not activated again, unlike an ordinary retry, so no
        // request goes out to a server that refuses this version.
        EXPECT_EQ(setup.plain->activations, 1);
        // The folders are static settings that outlive the Scope, so they are emptied before the
        // temporary folder goes away.
        UpdaterHandOver::SetProgramFolder("");
        UpdaterHandOver::SetWorkingFolder("");
    }
}

TEST(ModeStateNetwork, TheUpdaterGetsEverythingAfterTheProgramsPath)
{
    struct Case {
        const char* commandLine;
        const char* expected;
    };
    // Only the program's path is replaced, and the rest is kept to the letter. In the fourth row
    // the leading blanks go with the path, while the tab and the quotes round "b c" stay. An
    // unclosed quote makes the whole line the path, so no arguments are left.
    const Case cases[] = {
        {"game", "/g/updater"},
        {"", "/g/updater"},
        {"/bin/game -game Ski", "/g/updater -game Ski"},
        {"  game\t-a \"b c\"", "/g/updater\t-a \"b c\""},
        {"\"/a b/game\" -x", "/g/updater -x"},
        {"\"/unclosed -x", "/g/updater"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(BuildUpdaterCommandLine("/g/updater", c.commandLine).GetText(), c.expected) << c.commandLine;
    // A path with a blank stays one argument.
    EXPECT_STREQ(BuildUpdaterCommandLine("/my games/updater", "game -x").GetText(), "\"/my games/updater\" -x");
}

TEST(ModeStateNetwork, TheWaitBoxSetsItsMessageOnlyForATransferKey)
{
    for (const bool withKey : {false, true}) {
        Scope scope(kGui, kStrings);
        SenderMode setup;
        if (withKey)
            setup.plain->transferKey = "transfer_x";
        // The key has to be in place by now, because the wait box is opened and filled during
        // activation. Without a key the message keeps the empty text of the string table.
        setup.mode.ChangeState(setup.plain);
        auto* message = dynamic_cast<GuiText*>(FindElement(setup.plain->GetMainDialog(), "networkbox_message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetText(), withKey ? L"Sending" : L"") << withKey;
    }
}

TEST(ModeStateNetwork, SetNextStatesKeepsWhatANullArgumentLeaves)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    setup.plain->SetNextStates(setup.target, setup.screen);
    // The null leaves the target as next state, while the cancel state changes from screen to
    // target.
    setup.plain->SetNextStates(nullptr, setup.target);
    EXPECT_EQ(setup.plain->GetNextState(), setup.target);
    EXPECT_EQ(setup.plain->GetCancelState(), setup.target);
}

TEST(StateSetProperty, SendsOnePropertyCommandEachAndStoresTheLoginState)
{
    Scope scope(kGui, kStrings);
    SenderMode setup;
    auto* property = new StateSetProperty();
    setup.mode.RegisterState(property);
    // The properties are given before the push, since the push activates the state and sends them.
    property->SetProperties({{"appearance", "1"}, {"controls", "2"}});
    setup.mode.PushState(property);
    ASSERT_EQ(scope.protocol->sent.size(), 1u);
    const CommandBatch& batch = *scope.protocol->sent.back();
    // Two properties make two commands in one batch, in the order given: appearance first,
    // controls second.
    ASSERT_EQ(batch.GetCount(), 2);
    EXPECT_EQ(batch.GetCommand(0)->GetName(), String("setproperty"));
    EXPECT_EQ(batch.GetCommand(0)->GetRequestPacket()->GetValue("name"), L"appearance");
    EXPECT_EQ(batch.GetCommand(1)->GetRequestPacket()->GetValue("value"), L"2");
    EXPECT_EQ(property->GetTransferKey(), String("transfer_sendsettings"));
    // Events handled before the answer are dropped, so the comparison below shows that the answer
    // raises exactly one.
    scope.application.handledEvents.clear();
    // Each command needs its own line; with both answered, the state pops back to the screen.
    scope.Answer(setup.mode, property, "setproperty;0\nsetproperty;0\n");
    EXPECT_EQ(setup.mode.GetTopState(), setup.screen);
    EXPECT_EQ(scope.application.handledEvents, std::vector<std::string>{"Ro3.UserLoggedInEvent"});
}

} // namespace ModeStateNetworkTestLocal
