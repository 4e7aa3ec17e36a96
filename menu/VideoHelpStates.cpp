/*
 * Runs the menu's video notice, video start, help and achievements pages, plus two fetches for
 * achievement data. The video states branch on the login: a logged-in player skips the notice and
 * has the server asked for entries, while an offline player sees the notice and is sent from the
 * video start to the track selection. The help page builds itself from numbered element ids and
 * string keys. The achievement config, the last nickname and the last send time live in one static
 * record, which the free functions read and the fetch states update.
 */
#include "menu/VideoHelpStates.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/MenuModeBase.h"
#include "menu/TournamentStates.h"
#include "net/commands/AchievementCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/protocol/Protocol.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/store/Profile.h"

#include <cstdio>
#include <cstring>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateVideoNotice, "Ro3.Menu::StateVideoNotice", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateStartVideo, "Ro3.Menu::StateStartVideo", StatePropertyCheck);
RO3_IMPLEMENT_RTTI(StateHelp, "Ro3.Menu::StateHelp", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateAchievements, "Ro3.Menu::StateAchievements", StateProfile);
RO3_IMPLEMENT_RTTI(StateGetAchievementConfig, "Ro3.Menu::StateGetAchievementConfig", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateGetAchievements, "Ro3.Menu::StateGetAchievements", ModeStateNetworkStack);

namespace {

struct AchievementMemory {
    AchievementConfigList config;
    std::wstring lastNickname;
    // Far enough in the past that the first refresh check counts as due: at time 5 the gap is
    // 100005 seconds.
    double lastSend = -100000.0;
};

// Created on first use and kept until the program ends, so the data outlives the states that fetch
// it.
AchievementMemory& TheAchievementMemory()
{
    static AchievementMemory memory;
    return memory;
}

double VideoHelpAppTime()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

bool VideoHelpElementIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

// "prefix" followed by at least one digit.
bool VideoHelpIdMatches(const String& id, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    const char* text = id.GetText();
    // A matching prefix proves the text has at least that many characters, so reading text[length]
    // stays in bounds. "chap" alone fails here, "chap2" passes, and "chapx" is rejected by the
    // digit loop.
    if (std::strncmp(text, prefix, length) != 0 || text[length] == '\0')
        return false;
    for (const char* digit = text + length; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9')
            return false;
    }
    return true;
}

// Null when there is no system or its protocol is of another type; the login check then reads as
// offline.
Protocol* VideoHelpProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

bool VideoHelpLoggedIn()
{
    Protocol* protocol = VideoHelpProtocol();
    return protocol != nullptr && protocol->IsLoggedIn();
}

} // namespace

const AchievementConfigList& GetAchievementConfig() { return TheAchievementMemory().config; }

// An empty config counts as missing, so after an empty answer the next config fetch asks the
// server again.
bool IsAchievementConfigMissing() { return TheAchievementMemory().config.GetQuantity() == 0; }

// Not a pure query: a changed nickname is stored as it is reported, so a second call with the same
// name falls through to the time check. The caller has to act on the first true. Without an active
// profile the name is empty, which equals the initial value and therefore does not force a
// refresh.
bool NeedsAchievementRefresh()
{
    AchievementMemory& memory = TheAchievementMemory();
    Profile* profile = RunningActiveProfile();
    const std::wstring nickname = profile != nullptr ? profile->GetNickname() : std::wstring();
    if (nickname != memory.lastNickname) {
        memory.lastNickname = nickname;
        return true;
    }
    return VideoHelpAppTime() - memory.lastSend >= kAchievementRefreshSeconds;
}

// Also puts the send time back to its initial value, so a later refresh check starts as if nothing
// had been fetched.
void ResetAchievementMemory() { TheAchievementMemory() = AchievementMemory(); }

// ---- video notice

StateVideoNotice::StateVideoNotice() : mNextState(nullptr), mBackState(nullptr) {}

MenuModeBase* StateVideoNotice::GetMode() const { return OwningMenu(this); }

// Has to be called before activation, since a logged-in player is forwarded to the next state
// right there. A null state makes the matching button do nothing here.
void StateVideoNotice::SetNextStates(StateMachineState* next, StateMachineState* back)
{
    mNextState = next;
    mBackState = back;
}

void StateVideoNotice::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    MenuModeBase* menu = GetMode();
    if (VideoHelpLoggedIn()) {
        if (menu != nullptr && mNextState != nullptr)
            menu->ChangeState(mNextState);
        return;
    }
    SetTextKey("videonotice_message", "message_videonotice");
    if (OpenMainDialog("videonotice", -1, -1, true) == nullptr)
        LogInfo("Ro3StateVideoNotice: dialog 'videonotice' missing");
}

void StateVideoNotice::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    if (menu != nullptr && VideoHelpElementIs(element, "signup"))
        menu->GoToSignup();
    else if (menu != nullptr && VideoHelpElementIs(element, "stayoffline") && mNextState != nullptr)
        menu->ChangeState(mNextState);
    else if (menu != nullptr && VideoHelpElementIs(element, "back") && mBackState != nullptr)
        menu->ChangeState(mBackState);
    ModeStateBase::OnGuiEvent(element);
}

// ---- video start

void StateStartVideo::OnActivation(StateMachineState* previous)
{
    // Entries are otherwise replaced only by an answer, so without this an offline or failed start
    // would keep those of an earlier visit.
    mEntries.SetQuantity(0);
    MenuModeBase* menu = OwningMenu(this);
    // Set before the base activation, so the follow-up states are already known to whatever that
    // activation starts.
    if (menu != nullptr)
        SetNextStates(menu->GetTrackSelection(), menu->GetMain());
    StatePropertyCheck::OnActivation(previous);
    if (!VideoHelpLoggedIn() && menu != nullptr) {
        // Offline the videos of the installation are all there is.
        menu->SetRaceType(5);
        if (menu->GetTrackSelection() != nullptr)
            menu->ChangeState(menu->GetTrackSelection());
    }
}

bool StateStartVideo::ShowWaitBox() { return VideoHelpLoggedIn(); }

void StateStartVideo::Send()
{
    AddCommand(new CommandStartVideoMode(this));
    StatePropertyCheck::Send();
}

void StateStartVideo::ResponseOkay(ProtocolCommand* command)
{
    // The property check's own commands arrive here too; the cast picks out the video answer, and
    // every command is still passed on to the base.
    if (auto* video = dynamic_cast<CommandStartVideoMode*>(command))
        mEntries = video->GetGhostTournamentInfos();
    StatePropertyCheck::ResponseOkay(command);
}

void StateStartVideo::ResponseDone()
{
    if (MenuModeBase* menu = OwningMenu(this))
        menu->SetRaceType(5);
    // The error state is read before the base finishes the response. That base call goes to
    // ModeStateNetworkMix directly, not to StatePropertyCheck as in the other methods here.
    RefreshLoginState(IsErrorShown());
    ModeStateNetworkMix::ResponseDone();
}

// ---- help pages

MenuModeBase* StateHelp::GetMode() const { return OwningMenu(this); }

void StateHelp::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (OpenMainDialog("helpmenu", -1, -1, true) == nullptr) {
        LogInfo("Ro3StateMain: dialog 'helpmenu' missing");
        return;
    }
    ShowChapter(0, 0);
}

// Redraws the whole page for one chapter and section; section -1 selects the chapter's own
// message. Without an open main dialog nothing changes, not even the stored chapter.
void StateHelp::ShowChapter(int32_t chapter, int32_t section)
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    // A key without a translation is shown as its own text, widened character by character, so a
    // missing string is visible on the page.
    auto textOf = [](const String& key) {
        std::wstring text;
        if (!LookUpString(text, key))
            text = std::wstring(key.GetText(), key.GetText() + key.GetLength());
        return text;
    };
    mChapter = chapter;
    int32_t count = 0;
    // The dialog decides how many chapters exist: with "chap0" to "chap4" present the count ends
    // at 5. Ids must run without a gap, because the first missing one stops the search.
    for (;; ++count) {
        char id[24];
        std::snprintf(id, sizeof(id), "chap%d", count);
        if (dialog->FindElementById(id, false) == nullptr)
            break;
        dialog->SetElementText(id, textOf(String("help_") + id));
    }
    mChapterCount = count;
    char chapterId[24];
    std::snprintf(chapterId, sizeof(chapterId), "chap%d", chapter);
    dialog->SetButtonSelected(chapterId, true);
    mSection = section;
    int32_t sections = 0;
    // Sections are counted by their strings, not their buttons. If "help_chap2_sub0" and
    // "help_chap2_sub1" exist but "help_chap2_sub2" does not, chapter 2 has two sections.
    for (;; ++sections) {
        char key[64];
        std::snprintf(key, sizeof(key), "help_%s_sub%d", chapterId, sections);
        std::wstring text;
        if (!LookUpString(text, key))
            break;
        char id[24];
        std::snprintf(id, sizeof(id), "sub%d", sections);
        dialog->SetElementText(id, text);
        // A chapter with fewer sections may have hidden this button earlier, so it is shown again
        // explicitly.
        dialog->SetElementHidden(id, false, GuiElement::TYPE);
    }
    mSectionCount = sections;
    // Hides the buttons left over from a longer chapter: with two sections, "sub2" up to the last
    // of kSectionButtons.
    for (int32_t hidden = sections; hidden < kSectionButtons; ++hidden) {
        char id[24];
        std::snprintf(id, sizeof(id), "sub%d", hidden);
        dialog->SetElementHidden(id, true, GuiElement::TYPE);
    }
    char sectionId[24];
    std::snprintf(sectionId, sizeof(sectionId), "sub%d", section);
    dialog->SetButtonSelected(sectionId, true);
    char key[64];
    // Chapter 2 with section 1 reads "help_chap2_sub1_msg"; with section -1 it reads
    // "help_chap2_msg".
    if (section == -1)
        std::snprintf(key, sizeof(key), "help_%s_msg", chapterId);
    else
        std::snprintf(key, sizeof(key), "help_%s_%s_msg", chapterId, sectionId);
    dialog->SetElementText("message", textOf(key), GuiText::TYPE);
}

void StateHelp::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    if (menu != nullptr && VideoHelpElementIs(element, "back")) {
        menu->GoToMain();
        return;
    }
    // One digit names the chapter or section, as the button ids have it.
    if (element != nullptr && VideoHelpIdMatches(element->GetId(), "chap")) {
        // Index 4 is the character after "chap", so "chap2" opens chapter 2 at its first section.
        ShowChapter(element->GetId().GetText()[4] - '0', 0);
        return;
    }
    if (element != nullptr && VideoHelpIdMatches(element->GetId(), "sub")) {
        // Keeps the chapter stored by the last ShowChapter, so "sub1" changes the section alone.
        ShowChapter(mChapter, element->GetId().GetText()[3] - '0');
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

// ---- achievements page and its fetches

void StateAchievements::OnActivation(StateMachineState* previous)
{
    StateProfile::OnActivation(previous);
    if (OpenMainDialog("achievements", -1, -1, true) == nullptr)
        LogInfo("Ro3StateAchievements: dialog 'achievements' missing");
}

void StateAchievements::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = OwningMenu(this);
    // Handled before StateProfile sees the event, so "back" leads to the play page whatever the
    // base would do with it.
    if (menu != nullptr && VideoHelpElementIs(element, "back")) {
        menu->GoToPlay();
        return;
    }
    StateProfile::OnGuiEvent(element);
}

void StateGetAchievementConfig::Send()
{
    if (!IsAchievementConfigMissing()) {
        // Nothing to ask: the state must not wait for an answer that never comes.
        Okay();
        return;
    }
    AddCommand(new CommandGetAchievementConfig(this));
    ModeStateNetworkStack::Send();
}

void StateGetAchievementConfig::ResponseOkay(ProtocolCommand* command)
{
    auto* answer = dynamic_cast<CommandGetAchievementConfig*>(command);
    if (answer == nullptr)
        return;
    // Stored in the shared record rather than in this state, so GetAchievementConfig returns it
    // after the state is gone.
    TheAchievementMemory().config = answer->GetAchievementConfig();
    if (IsAchievementConfigMissing())
        LogError("StateGetAchievementConfig::ResponseOkay: empty achievement config received");
}

MenuModeBase* StateGetAchievements::GetMode() const { return OwningMenu(this); }

void StateGetAchievements::Send()
{
    AddCommand(new CommandGetAchievements(this, mNickname));
    ModeStateNetworkStack::Send();
    // The time is taken at sending, not at the answer, so a failed fetch also waits out the
    // refresh interval unless the nickname changes.
    TheAchievementMemory().lastSend = VideoHelpAppTime();
}

void StateGetAchievements::ResponseOkay(ProtocolCommand* command)
{
    auto* answer = dynamic_cast<CommandGetAchievements*>(command);
    // An answer for another nickname is dropped, leaving the three lists as they were.
    if (answer == nullptr || answer->GetAchievementText() != mNickname)
        return;
    mFirst = answer->GetAchievementPairs();
    mSecond = answer->GetTournamentAchievements();
    mThird = answer->GetAchievementRecords();
}

} // namespace Menu
} // namespace Ro3
