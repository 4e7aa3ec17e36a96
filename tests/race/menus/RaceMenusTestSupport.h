/*
 * Builds a race around in-memory menus and lets a test drive it from outside. The MenuRace
 * constructor hooks its profile store and a key reader into the application and the service
 * factories, Open puts the mode on a state, and the destructor undoes the hooks. Keys go through
 * the mode's event handling, clicks go straight to the top state, and results are read from that
 * state's name and dialogs or from counters in the mode and the store. The key reader is one
 * shared slot, so races that overlap must be destroyed in reverse order of creation.
 */
#pragma once
// What the race menu tests share: the menu dialogs, a race mode with the
// race type, track and weather the test sets, a profile store whose saving the
// test controls, released keys through the test's key reader, and clicks on
// the elements of the top state's dialogs.
#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/Event.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiInput.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/commands/RaceCommands.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/base/RaceModeBase.h"
#include "race/states/RaceStates.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Ro3RaceMenusTest {

// Cut down to the elements the states look up, with almost no layout. Ids such as "okay", "close",
// "menu" and "giveup" recur in several dialogs, so a test with more than one dialog open should
// name the dialog it means. The online pause dialog has no replay or restart button, unlike the
// offline one.
inline const char* const kMenuGui =
    "<gui>"
    "<dialog id='background' width='1'/>"
    "<dialog id='race_startmenu' width='0.5'><p id='race_startmenu_title'/><button id='race'/>"
    "<button id='ghost'/><button id='menu'/></dialog>"
    "<dialog id='race_startmenu_trackname' width='0.3'><p id='track'/><img id='weather'/></dialog>"
    "<dialog id='race_startmenu_profilename' width='0.3'><p id='profile_name'/><img id='flag'/></dialog>"
    "<dialog id='race_ghost_train' width='0.5'><p id='racetype_value'/><p id='search_value'/>"
    "<button id='racetype_more'/><button id='racetype_less'/><button id='more'/><button id='less'/>"
    "<button id='watch'/><button id='delete'/><button id='show'/><input id='parameter'/><button id='close'/>"
    "</dialog>"
    "<dialog id='race_ghost' width='0.5'><p id='racetype_value'/><p id='search_value'/>"
    "<button id='racetype_more'/><button id='racetype_less'/><button id='more'/><button id='less'/>"
    "<button id='watch'/><button id='delete'/><button id='show'/><input id='parameter'/><button id='close'/>"
    "</dialog>"
    "<dialog id='race_videomenu' width='0.3'><p id='race_videomenu_title'/><button id='ghosts'/>"
    "<button id='options'/><button id='watch'/><button id='record'/><button id='menu'/></dialog>"
    "<dialog id='race_videomenu_ghosts' width='0.5'><p id='racetype_value'/><p id='search_value'/>"
    "<button id='racetype_more'/><button id='racetype_less'/><button id='more'/><button id='less'/>"
    "<button id='add'/><input id='parameter'/><button id='close'/><button id='focus0'/><button id='focus1'/>"
    "<p id='run0'/><p id='run1'/><button id='remove0'/><button id='remove1'/></dialog>"
    "<dialog id='race_videomenu_options' width='0.5'><p id='cameralist'/><button id='camera_less'/>"
    "<button id='camera_more'/><p id='preset'/><button id='preset_less'/><button id='preset_more'/>"
    "<p id='resolution'/><button id='resolution_less'/><button id='resolution_more'/>"
    "<input id='bitrate' type='number'/><button id='close'/></dialog>"
    "<dialog id='race_replayghosts' width='0.5'><p id='racetype_value'/><p id='search_value'/>"
    "<button id='racetype_more'/><button id='racetype_less'/><button id='more'/><button id='less'/>"
    "<button id='add'/><input id='parameter'/><button id='close'/></dialog>"
    "<dialog id='race_result' width='0.5'><button id='replay'/><button id='restart'/><button id='startmenu'/>"
    "<button id='menu'/><button id='saverace'/><button id='national'/><button id='international'/>"
    "<p id='remaining'/><p id='remaining_title'/></dialog>"
    "<dialog id='race_result_train' width='0.5'><button id='replay'/><button id='restart'/>"
    "<button id='startmenu'/><button id='menu'/><button id='saverace'/></dialog>"
    "<dialog id='ad_bonuscodebox' width='0.4'><p id='ad_bonuscodebox_message'/><button id='okay'/></dialog>"
    "<dialog id='messagebox' width='0.4'><p id='messagebox_message'/><button id='okay'/></dialog>"
    "<dialog id='question' width='0.4'><p id='question_message'/><button id='yes'/><button id='no'/></dialog>"
    "<dialog id='race_saverace' width='0.5'><p id='race_saverace_message'/><input id='saveas_value'/>"
    "<button id='save'/><button id='close'/></dialog>"
    "<dialog id='race_disqualified' width='0.5'><button id='replay'/><button id='restart'/>"
    "<button id='startmenu'/></dialog>"
    "<dialog id='race_paused' width='0.5'><button id='resume'/><button id='replay'/><button id='restart'/>"
    "<button id='giveup'/></dialog>"
    "<dialog id='race_paused_online' width='0.5'><button id='resume'/><button id='giveup'/></dialog>"
    "<dialog id='race_resume' width='0.3'><p id='race_resume_message'/><p id='countdown'/></dialog>"
    "<dialog id='race_lobby' width='0.5'><p id='message'/><p id='timeout'/><p id='connection_state'/>"
    "<p id='win_value'/><p id='loss_value'/><p id='draw_value'/><p id='refuse_value'/>"
    "<button id='ready'/><button id='refuse'/></dialog>"
    "<dialog id='race_lobby_info' width='0.5'><p id='message'/></dialog>"
    "<dialog id='race_giveup' width='0.4'><button id='giveup'/><button id='resume'/></dialog>"
    "<dialog id='networkbox' width='0.5'><p id='networkbox_message'/><p id='networkbox_retry'/>"
    "<button id='cancel'/><button id='retry'/><button id='okay'/></dialog>"
    "<dialog id='networkbox_retry' width='0.5'><p id='networkbox_retry_message'/><button id='retry'/>"
    "<button id='cancel'/></dialog>"
    "</gui>";

// The words in square brackets, [bonuscode] and [id], are tokens that get replaced before the text
// is shown. Tests compare against these texts, so a change here can break expectations elsewhere.
inline const char* const kMenuStrings =
    "<strings><group>"
    "<s id='message_bonuscode'>Your code: [bonuscode]!</s>"
    "<s id='message_network_error'>No connection.</s><s id='message_network_retry'>No answer. Again?</s>"
    "<s id='message_network_unreadable'>Unreadable. Again?</s>"
    "<s id='dialog_racetype'>Run</s>"
    "<s id='message_overwriterace'>Overwrite [id]?</s>"
    "<s id='message_saveracesuccess'>Saved</s>"
    "<s id='message_invalidghost'>Invalid ghost</s>"
    "<s id='message_ghostexists'>Ghost exists</s>"
    "<s id='ranking_empty'>Nobody yet</s><s id='message_noghostmatch'>No such run</s>"
    "<s id='ghost_noruns'>No runs</s>"
    "<s id='dialog_training'>Training</s><s id='dialog_qualify'>Qualifying</s>"
    "<s id='dialog_savedraces'>Saved races</s><s id='dialog_challenge'>Challenge</s>"
    "<s id='mode1'>Best</s><s id='mode2'>Near</s><s id='mode3'>Rank</s><s id='mode4'>Name</s>"
    "<s id='mode5'>Time</s>"
    "</group></strings>";

// A key event the test's reader understands.
class MenuKey : public Ro3::Event {
public:
    // Naming Event's type as the parent is what lets IsDerived place this class in the hierarchy.
    // Being inline, the object is one and the same in each source file that includes the header.
    inline static Ro3::Rtti TYPE{"Test.RaceMenuKey", &Ro3::Event::TYPE};
    const Ro3::Rtti& GetType() const override { return TYPE; }
    Ro3::KeyEventFields fields;
};

// The online mode's send-game state in short: it sends the run as "sendgame".
class RunSendGame : public Ro3::StateSendGame {
public:
    Ro3::ProtocolCommand* CreateCommandSendGame() override
    {
        // The 61000 is the same time that GetMyPrivateTournamentTime returns; change both
        // together, or the run sent and the time reported no longer agree.
        return new Ro3::CommandSendGame(this, 0, "run", 61000, Ro3::RunStatistics());
    }
    int32_t GetMyPrivateTournamentTime() override { return 61000; }
};

// A race mode whose race type, track, weather and run the test sets.
class MenuRaceMode : public Ro3::RaceModeBase {
public:
    // Read from the field at each call, so a test can set raceType before opening a state or
    // change it midway. The same goes for the extra value, the run and the avatar count.
    int32_t GetRaceType() override { return raceType; }
    int32_t GetTrackId() override { return 3; }
    int32_t GetWeatherId() override { return 1; }
    Ro3::String GetTrackName() override { return "gro"; }
    int32_t GetRaceExtra() override { return extra; }
    // Null until the test sets a run.
    Ro3::RaceDataBase* GetLiveRaceData() override { return run.Get(); }
    Ro3::StateMachineState* CreateStateSendGame() override { return new RunSendGame(); }
    // The test's own result state when it gives one (before Initialize).
    Ro3::StateMachineState* CreateStateFinished() override
    {
        return finishedFactory ? finishedFactory() : Ro3::RaceModeBase::CreateStateFinished();
    }
    void RemoveAvatars() override {}
    void FillRaceDataFromAvatars(bool) override {}
    // Reports success without making anything; GetAvatarQuantity still returns whatever the test
    // put in avatars.
    bool CreateGhostAvatars(bool) override { return true; }
    int32_t GetAvatarQuantity() override { return avatars; }
    // Leaving for the main menu is only counted, so a test can assert that it happened, or with 0
    // that it did not.
    void OpenMainMenu() override { ++menuOpened; }
    void OnLeaveToMenu() override { ++leftToMenu; }
    bool SaveTrainingRace() override
    {
        ++trainingSaves;
        return true;
    }

    // Empty by default, in which case CreateStateFinished falls back to the base class's state.
    std::function<Ro3::StateMachineState*()> finishedFactory;
    int32_t raceType = 2;
    int32_t extra = 7;
    int32_t avatars = 0;
    int menuOpened = 0;
    int leftToMenu = 0;
    int trainingSaves = 0;
    Ro3::Ptr<Ro3::RaceDataBase> run;
};

// A profile store whose saving the test decides.
class SavingProfileConfig : public ProfileTest::TestProfileConfig {
public:
    explicit SavingProfileConfig(Ro3::ProfileHost* host) : ProfileTest::TestProfileConfig(host) {}
    bool Save() override
    {
        // Counted before the result is known, so a save made to fail with saveWorks = false still
        // shows up here.
        ++saves;
        return saveWorks;
    }
    bool saveWorks = true;
    int saves = 0;
};

// The GUI, the protocol, a profile store with one or more profiles and the
// race mode opened on a state.
class MenuRace {
public:
    explicit MenuRace(const char* profilesXml = "<profiles active='p'><profile id='p'/></profiles>",
                      const char* stringsXml = kMenuStrings,
                      std::function<Ro3::StateMachineState*()> finishedFactory = {})
        : scope(kMenuGui, stringsXml), profiles(&host), previousReader(Ro3::GetServiceFactories().keyEventReader)
    {
        // Has to be in place before Initialize below, or the mode could build its finished state
        // without the test's factory.
        mode.finishedFactory = std::move(finishedFactory);
        profiles.Load(ProfileTest::ParseDocument(profilesXml));
        scope.application.profileConfig = &profiles;
        // No ghost wanted unless a test says so: the batches hold no "getghost".
        if (Ro3::Profile* player = profiles.GetActiveProfile())
            player->SetGhostMode(0);
        // Replaces the reader for the whole process, not just for this race; the old one was saved
        // in previousReader above. Events of other types return false and leave the fields
        // untouched.
        Ro3::GetServiceFactories().keyEventReader = [](const Ro3::Event& event, Ro3::KeyEventFields& fields) {
            if (!event.IsDerived(MenuKey::TYPE))
                return false;
            // The static_cast is valid only because the IsDerived check above has turned other
            // events away.
            fields = static_cast<const MenuKey&>(event).fields;
            return true;
        };
        mode.Initialize();
    }
    ~MenuRace()
    {
        // The mode must be closed while the store, the reader and the GUI are still there, because
        // closing runs its states' leaving code. A test may have closed it already or not opened
        // it at all, hence the check.
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        // The application holds a bare pointer to the profiles member, which is about to be
        // destroyed, so it is cleared first.
        scope.application.profileConfig = nullptr;
        Ro3::GetServiceFactories().keyEventReader = previousReader;
    }
    // The application is given the addresses of mode and profiles, and the destructor restores
    // shared settings; a copy would share neither address and would restore them a second time.
    MenuRace(const MenuRace&) = delete;
    MenuRace& operator=(const MenuRace&) = delete;

    void Open(Ro3::StateMachineState* state) { scope.application.OpenMode(&mode, state); }
    Ro3::Profile* Player() { return profiles.GetActiveProfile(); }
    std::string Top() const
    {
        // Gives the registered type name, such as "Ro3::Race.StatePaused", or an empty string when
        // no state is on top.
        Ro3::StateMachineState* top = mode.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    // Null both when nothing is on top and when the top state is not a ModeStateBase; the helpers
    // below rely on that to report "not found" instead of crashing.
    Ro3::ModeStateBase* TopState() const { return dynamic_cast<Ro3::ModeStateBase*>(mode.GetTopState()); }
    // The first open dialog of the top state with that element.
    Ro3::GuiElement* Element(const char* id, const char* dialog = nullptr) const
    {
        Ro3::ModeStateBase* state = TopState();
        if (state == nullptr)
            return nullptr;
        for (Ro3::GuiDialog* open : state->GetOpenDialogs()) {
            // Without a dialog name the first match in the order of GetOpenDialogs wins. With a
            // give-up box open over another dialog, "giveup" alone could find the wrong button, so
            // the test passes "race_giveup" as well.
            if (dialog != nullptr && open->GetId() != dialog)
                continue;
            if (Ro3::GuiElement* element = open->FindElementById(id, false))
                return element;
        }
        return nullptr;
    }
    bool Click(const char* id, const char* dialog = nullptr)
    {
        Ro3::GuiElement* element = Element(id, dialog);
        if (element == nullptr)
            return false;
        // Calls the state's handler directly, with no mouse position and no look at whether the
        // button is disabled. A true result means the element was found, not that the state acted
        // on it; use Disabled to check the button itself. TopState cannot be null here, since
        // Element found something through it.
        TopState()->OnElementAction(element);
        return true;
    }
    std::wstring Text(const char* id, const char* dialog = nullptr) const
    {
        auto* text = dynamic_cast<Ro3::GuiText*>(Element(id, dialog));
        // The marker keeps a missing element, or one that is not a text, apart from a text that is
        // there but empty.
        return text != nullptr ? text->GetText() : L"(none)";
    }
    bool Disabled(const char* id) const
    {
        auto* button = dynamic_cast<Ro3::GuiButton*>(Element(id));
        // A missing button, or an element of another kind, counts as disabled. Only a false result
        // proves that the button exists.
        return button == nullptr || button->IsDisabled();
    }
    std::string MainDialog() const
    {
        Ro3::ModeStateBase* state = TopState();
        // Empty when there is no state or it has no main dialog. Other open dialogs, such as a box
        // laid over the main one, do not show up here; look for them with Element.
        return state != nullptr && state->GetMainDialog() != nullptr ? state->GetMainDialog()->GetId().GetText()
                                                                      : "";
    }
    // The defaults stand for a released key on device 0, so Key(16) and Key(16, 0) are the same
    // event. It passes through the mode and the key reader installed above, and the result tells
    // whether it was handled.
    bool Key(int32_t key, uint8_t state = 0, int32_t device = 0)
    {
        MenuKey event;
        event.fields.device = device;
        event.fields.key = key;
        event.fields.state = state;
        return mode.HandleEvent(&event);
    }

    // The order of these members matters: they are built from top to bottom and destroyed from
    // bottom to top. The scope comes first so that the GUI and the application outlive the mode,
    // and host precedes profiles, which is given its address.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    SavingProfileConfig profiles;
    std::function<bool(const Ro3::Event&, Ro3::KeyEventFields&)> previousReader;
    MenuRaceMode mode;
};

} // namespace Ro3RaceMenusTest
