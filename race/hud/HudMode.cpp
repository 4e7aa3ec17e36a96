/*
 * Drives the display shown over a race. Activation opens the dialogs of the table and keeps them
 * hidden until they are asked for. Race events reach HandleEvent, which notes per racer the
 * checkpoint coming up or passed and changes state when the followed racer is concerned. A dialog
 * shows only while both its bit in mVisibleMask and its flag in mDialogShown are set. Update
 * refreshes the read-outs that are showing and reacts when another racer comes into focus.
 */
#include "race/hud/HudMode.h"

#include "net/records/GhostRankInfo.h"
#include "app/console/PropertyContainer.h"
#include "profile/achievements/AchievementManagerQV.h"
#include "profile/settings/GameProfile.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/SystemApplication.h"
#include "app/modes/Event.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "net/records/PlayerInfo.h"
#include "race/events/RaceEvents.h"
#include "gui/widgets/GuiModel.h"
#include "race/hud/HudRadar.h"
#include "race/hud/HudStates.h"
#include "race/mode/RaceMode.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "race/resources/TrackResource.h"
#include "effects/ecomaps/FeatureMap.h"
#include "scene/cameras/FreeCamera.h"
#include "skier/avatar/Avatar.h"
#include "skier/skier/Skier.h"

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cwchar>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(HudMode, "HudMode", HudModeBase);

namespace {

// Anchors of the HUD table (horizontal 0 left, 1 centre, 2 right; vertical 0
// top, 1 centre, 2 bottom) and whether a hardcore race opens the "_hidden" form.
struct HudTableEntry {
    const char* name;
    int32_t horizontal;
    int32_t vertical;
    bool hardcoreSuffix;
};

// Indexed by the HUD_ constants, so the order of the rows must match them; mHuds, mDialogShown and
// the bits of mVisibleMask use the same index.
const HudTableEntry kHudTable[HudMode::HUD_COUNT] = {
    {"hud_splittime", 2, 2, true},        {"hud_splittime_single", 2, 2, true}, {"hud_time", 2, 2, true},
    {"hud_focus", 2, 2, true},            {"hud_kmh", 2, 1, true},              {"hud_map", 0, 0, false},
    {"hud_jump", 0, 1, true},             {"hud_onlinetime", 1, 0, false},      {"hud_trackpos", 2, 0, false},
};

double HudApplicationTime()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    return application != nullptr ? application->GetTime() : 0.0;
}

} // namespace

// The mask starts empty and the flags start true, so at first the mask alone decides what shows,
// until SetHudShown turns an entry off.
HudMode::HudMode(RaceMode* raceMode)
    : mRaceMode(raceMode), mJumpShownAt(0), mJumpLength(0), mOnlineDeadline(0), mLeadersFixed(false),
      mLeader(nullptr), mRunnerUp(nullptr), mLastFocused(nullptr), mVisibleMask(0), mStartsLeftHud(nullptr),
      mStartsLeftCount(0), mLastStartsLeft(-1)
{
    mHuds.fill(nullptr);
    mDialogShown.fill(true);
}

HudMode::~HudMode() = default;

// ---- Mode

void HudMode::Initialize()
{
    // The GoTo methods look these states up by type, and one that is not registered turns its GoTo
    // method into a no-op. The hidden and racing states are not listed because CreateHudHidden and
    // CreateHudRacing make them.
    HudModeBase::Initialize();
    RegisterState(new StateHudPreCheckpoint());
    RegisterState(new StateHudCheckpointCount());
    RegisterState(new StateHudCheckpointFreeze());
    RegisterState(new StateHudFinished());
    RegisterState(new StateHudStarting());
    RegisterState(new StateHudStarted());
    RegisterState(new StateHudFocus());
}

StateMachineState* HudMode::CreateHudHidden() { return new StateHudHidden(); }
StateMachineState* HudMode::CreateHudRacing() { return new StateHudRacing(); }
ModeState* HudMode::GetHudHidden() { return GetModeState(StateHudHidden::TYPE); }
ModeState* HudMode::GetHudRacing() { return GetModeState(StateHudRacing::TYPE); }

// Starts each activation with fresh dialog pointers and flags. An entry without a name, the map in
// a hardcore race, stays null, and so does one that failed to open, so later code must test mHuds
// before use. CreateRadar comes last because it searches the map dialog opened in the loop.
void HudMode::OnActivation(StateMachineState* initialState)
{
    HudModeBase::OnActivation(initialState);
    mHuds.fill(nullptr);
    mDialogShown.fill(true);
    mVisibleMask = 0;
    const bool hardcore = mRaceMode != nullptr && mRaceMode->IsHardcore() != 0;
    const bool startsLimited = mRaceMode != nullptr && mRaceMode->GetAllowedStarts() > 0;
    for (int32_t i = 0; i < HUD_COUNT; ++i) {
        const String name = GetHudName(i, hardcore);
        if (name.IsEmpty())
            continue;
        mHuds[i] = OpenHud(name, 0, kHudTable[i].horizontal, kHudTable[i].vertical, 0.0f);
    }
    mStartsLeftHud = startsLimited ? OpenHud(String("hud_starts_left"), 0, 0, 2, 0.0f) : nullptr;
    Reset(false);
    CreateRadar();
}

// No radar is made when the map dialog is absent or its "radar" element is not a GuiModel;
// UpdateRadar and OnFocusChange then skip it.
void HudMode::CreateRadar()
{
    mRadar.reset();
    GuiDialog* map = mHuds[HUD_MAP];
    GuiElement* element = map != nullptr ? map->FindElementById(String("radar"), false) : nullptr;
    if (auto* model = dynamic_cast<GuiModel*>(element))
        mRadar = std::make_unique<HudRadar>(mRaceMode, model);
}

void HudMode::UpdateRadar(double /*frameTime*/)
{
    if (mRadar)
        mRadar->UpdatePositions();
}

void HudMode::OnDeactivation()
{
    // The radar works on a model inside the map dialog, so it goes before the dialog pointers are
    // dropped and the base class deactivates.
    mRadar.reset();
    mHuds.fill(nullptr);
    mStartsLeftHud = nullptr;
    mVisibleMask = 0;
    HudModeBase::OnDeactivation();
}

GuiDialog* HudMode::OpenHud(const String& name, int32_t animation, int32_t horizontal, int32_t vertical,
                            float margin)
{
    GuiStack* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    GuiDialog* dialog = stack != nullptr ? stack->OpenHud(name, animation, horizontal, vertical, margin) : nullptr;
    if (dialog == nullptr) {
        LogErrorTo(gLogHud, "HudMode: Unable to create hud '%s'", name.GetText());
        return nullptr;
    }
    // A text the HUD fills in shows nothing until it is filled: without a
    // string of its own the dialog gave it its id ("time"), which the first
    // frame of a card showed.
    Array<GuiElement*> texts(0, 8);
    dialog->CollectElements(GuiText::TYPE, texts, false);
    for (int32_t i = 0; i < texts.GetQuantity(); ++i) {
        auto* text = static_cast<GuiText*>(texts[i]);
        const String& id = text->GetId();
        // The id is widened character by character for the comparison. An element with id "time"
        // still showing L"time" is emptied, while one with a text of its own is kept.
        if (!id.IsEmpty() && text->GetText() == std::wstring(id.GetText(), id.GetText() + id.GetLength()))
            text->SetText(std::wstring(), false);
    }
    // HUD dialogs stay hidden until this mode unhides them: the stack would
    // show a dialog by itself once its pictures are loaded.
    dialog->KeepHidden();
    stack->HideDialog(dialog);
    return dialog;
}

// In a hardcore race "hud_kmh" becomes "hud_kmh_hidden", "hud_onlinetime" keeps its name because
// its row has no suffix, and the map gets an empty name, which OnActivation takes as nothing to
// open.
String HudMode::GetHudName(int32_t entry, bool hardcore)
{
    if (entry < 0 || entry >= HUD_COUNT)
        return String();
    if (hardcore && entry == HUD_MAP)
        return String();
    String name(kHudTable[entry].name);
    if (hardcore && kHudTable[entry].hardcoreSuffix)
        name = name + "_hidden";
    return name;
}

// Forgets everything tied to one run: the jump, the fixed leaders, the followed racer and the
// checkpoint marks. The deadline is in whole seconds of the application's clock, the unit
// UpdateOnlineTime subtracts from. With keepVisible the dialogs on screen stay as they are.
void HudMode::Reset(bool keepVisible)
{
    mJumpLength = 0;
    mJumpShownAt = 0;
    const double now = HudApplicationTime();
    if (mRaceMode != nullptr)
        mOnlineDeadline = mRaceMode->GetServerGameDeadline();
    else
        mOnlineDeadline = RaceModeBase::ToWholeSeconds(now) + RaceModeBase::MIN_SERVER_GAME_SECONDS;
    mLeadersFixed = false;
    mLeader = nullptr;
    mRunnerUp = nullptr;
    mLastFocused = nullptr;
    mStartsLeftCount = 0;
    mLastStartsLeft = -1;
    mMarks.clear();
    if (!keepVisible)
        SetVisibleMask(0);
}

void HudMode::Update(double frameTime)
{
    HudModeBase::Update(frameTime);
    if (Avatar* focused = GetFocusedRacer()) {
        // The first racer seen after a reset is only remembered; it is not a change of focus and
        // must not trigger a state change.
        if (mLastFocused == nullptr) {
            mLastFocused = focused;
        } else if (focused != mLastFocused) {
            Avatar* previous = mLastFocused;
            mLastFocused = focused;
            OnFocusChange(previous, focused);
        }
    }
    // All five are read before the first read-out runs, because the read-outs themselves change
    // the mask and the flags.
    const bool speed = IsHudShown(HUD_SPEED) && mHuds[HUD_SPEED] != nullptr;
    const bool map = IsHudShown(HUD_MAP) && mHuds[HUD_MAP] != nullptr;
    const bool online = IsHudShown(HUD_ONLINE_TIME) && mHuds[HUD_ONLINE_TIME] != nullptr;
    const bool jump = IsHudShown(HUD_JUMP) && mHuds[HUD_JUMP] != nullptr;
    const bool position = IsHudShown(HUD_TRACK_POSITION) && mHuds[HUD_TRACK_POSITION] != nullptr;
    if (speed)
        UpdateSpeed(frameTime);
    if (map)
        UpdateRadar(frameTime);
    if (online)
        UpdateOnlineTime(frameTime);
    if (jump)
        UpdateJump(frameTime);
    if (position)
        UpdateTrackPosition(frameTime);
    if (mStartsLeftHud != nullptr && mStartsLeftCount > 0) {
        const int32_t left = ReadStartsLeft();
        // The text is looked up and rewritten only when the number changes; the -1 set by Reset
        // differs from an ordinary count and so forces the first write.
        if (left != mLastStartsLeft) {
            mLastStartsLeft = left;
            std::wstring text = L"pt_startsleft";
            System* system = GetSystem();
            if (StringTable* strings = system != nullptr ? system->GetStringTable() : nullptr)
                strings->GetString(text, String("pt_startsleft"));
            SetStartsLeftText(text + L" " + std::to_wstring(left));
        }
    }
}

// Without a race there are no starts, and without a game profile the full allowance is returned.
int32_t HudMode::ReadStartsLeft()
{
    if (mRaceMode == nullptr)
        return 0;
    const int32_t allowed = mRaceMode->GetAllowedStarts();
    Application* application = GetSystemApplication();
    auto* profile = dynamic_cast<GameProfile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    return profile != nullptr ? profile->GetPtData(mRaceMode->GetRaceExtra(), allowed) : allowed;
}

void HudMode::SetStartsLeftText(const std::wstring& text)
{
    SetPlainElementText(mStartsLeftHud, String("starts_left"), text);
}

// ---- Racers

Avatar* HudMode::GetFocusedRacer() const { return mRaceMode != nullptr ? mRaceMode->GetFocusAvatar() : nullptr; }

int32_t HudMode::IndexOfRacer(Avatar* racer)
{
    if (mRaceMode == nullptr || racer == nullptr)
        return -1;
    for (int32_t i = 0; i < mRaceMode->GetAvatarQuantity(); ++i)
        if (mRaceMode->GetAvatar(i) == racer)
            return i;
    return -1;
}

bool HudMode::HasSeveralRacers() { return mRaceMode != nullptr && mRaceMode->GetAvatarQuantity() > 1; }

// One frame of a racer is 10 ms, so frame 250 is 2500; no racer gives 0.
int32_t HudMode::RaceTimeMs(Avatar* racer) { return racer != nullptr ? racer->GetFrame() * 10 : 0; }

bool HudMode::IsSimulating(Avatar* racer)
{
    Skier* skier = dynamic_cast<Skier*>(racer);
    return skier != nullptr && skier->IsSimulated() && !skier->IsReplay();
}

std::wstring HudMode::NickOf(RaceData* raceData)
{
    PlayerInfo* player = raceData != nullptr ? dynamic_cast<PlayerInfo*>(raceData->GetPlayerInfo()) : nullptr;
    return player != nullptr ? player->GetNick() : std::wstring();
}

// Chooses the record that holds a racer's checkpoint times. The followed racer of a race that is
// neither a replay nor type 5 uses his own record; others use the recorded one, which may be null,
// except for live opponents.
RaceData* HudMode::GetRaceDataOf(Avatar* racer)
{
    if (racer == nullptr)
        return nullptr;
    if (mRaceMode != nullptr && racer == GetFocusedRacer() && !mRaceMode->IsReplay() && !mRaceMode->IsRaceType5())
        return racer->GetRaceData();
    RaceData* recorded = racer->GetRecordedRaceData();
    // A live racer's record arrives as his keys while he races and learns no
    // times: those his racer here has reached stand in its own record.
    if (recorded != nullptr && recorded->GetDataType() == RaceData::LIVE_OPPONENT && racer->GetRaceData() != nullptr)
        return racer->GetRaceData();
    return recorded;
}

// Picks whom a racer is compared with. Alone he has no opponent, and of two it is the other one.
// With more, the furthest along the track counts until mLeadersFixed is set; from then on the
// leader meets the runner-up and the rest meet the leader.
Avatar* HudMode::FindOpponent(Avatar* racer)
{
    if (mRaceMode == nullptr)
        return nullptr;
    const int32_t count = mRaceMode->GetAvatarQuantity();
    if (count <= 1)
        return nullptr;
    if (count == 2)
        return mRaceMode->GetAvatar(0) == racer ? mRaceMode->GetAvatar(1) : mRaceMode->GetAvatar(0);
    if (mLeadersFixed) {
        // Computed on first use and then kept, so the pair stays the same until Reset clears it.
        if (mLeader == nullptr)
            ComputeLeaders();
        return racer == mLeader ? mRunnerUp : mLeader;
    }
    // The racer itself is never its own opponent: the furthest of the others,
    // the first in list order among equals.
    Avatar* best = nullptr;
    double bestProgress = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        Avatar* other = mRaceMode->GetAvatar(i);
        if (other == nullptr || other == racer)
            continue;
        const double progress = other->GetTrackDistance();
        if (best == nullptr || progress > bestProgress) {
            best = other;
            bestProgress = progress;
        }
    }
    return best;
}

// Finds the two best final times in one pass, with 0 standing for no time yet. For 61000, 59000
// and 60000 the first racer leads, the second takes over and pushes him to runner-up, and the
// third, lying between the two, replaces him there. Racers without race data are passed over.
void HudMode::ComputeLeaders()
{
    mLeader = nullptr;
    mRunnerUp = nullptr;
    if (mRaceMode == nullptr)
        return;
    int32_t leaderTime = 0;
    int32_t runnerUpTime = 0;
    for (int32_t i = 0; i < mRaceMode->GetAvatarQuantity(); ++i) {
        Avatar* racer = mRaceMode->GetAvatar(i);
        RaceData* data = GetRaceDataOf(racer);
        if (data == nullptr)
            continue;
        const int32_t time = data->GetFinalTime();
        if (leaderTime == 0 || time < leaderTime) {
            mRunnerUp = mLeader;
            runnerUpTime = leaderTime;
            mLeader = racer;
            leaderTime = time;
        } else if (runnerUpTime == 0 || (time > leaderTime && time < runnerUpTime)) {
            mRunnerUp = racer;
            runnerUpTime = time;
        }
    }
}

// Puts the display into the state the newly followed racer would be in by now. If his announced
// checkpoint is one ahead of the last passed, it is coming up; if both are equal, he has passed it
// and the remaining display time is worked out; otherwise the focus state is shown. Without race
// data the state is left alone.
void HudMode::OnFocusChange(Avatar* previous, Avatar* current)
{
    // The "radar_player" marker goes with the followed racer.
    if (mRadar)
        mRadar->SwapMarkers(IndexOfRacer(previous), IndexOfRacer(current));
    RaceData* data = GetRaceDataOf(current);
    if (data == nullptr)
        return;
    const RacerMarks& marks = MarksOf(current);
    const int32_t k = marks.checkpoint;
    const int32_t p = marks.preCheckpoint;
    if (p == k + 1) {
        GoToPreCheckpoint();
        return;
    }
    if (p < 0 || p != k) {
        GoToFocus();
        return;
    }
    // Time since the checkpoint, in race milliseconds. The display lasts 4000 with an opponent and
    // 5000 without: 1500 after the checkpoint, 2500 are left and 2.5 seconds are passed on. An
    // opponent who has not reached it yet has no time to compare, so nothing changes.
    const int32_t elapsed = RaceTimeMs(current) - data->GetCheckpointTime(k);
    if (Avatar* opponent = FindOpponent(current)) {
        if (MarksOf(opponent).checkpoint < k)
            return;
        const int32_t left = 4000 - elapsed;
        if (left > 0)
            GoToCheckpointFreeze(opponent, left * 0.001);
        else
            GoToFocus();
        return;
    }
    const int32_t left = 5000 - elapsed;
    if (left > 0)
        GoToCheckpointCount(left * 0.001);
    else
        GoToFocus();
}

// ---- Events

bool HudMode::HandleEvent(Event* event)
{
    // The three tests exclude each other: the game's pre-checkpoint event derives from the
    // engine's checkpoint event, not from the game's. Marks are kept for each racer, followed or
    // not, because OnFocusChange needs them when the view moves to him.
    if (event != nullptr && event->IsDerived(RacePreCheckpointEvent::TYPE)) {
        auto* pre = static_cast<RacePreCheckpointEvent*>(event);
        if (Avatar* racer = pre->GetRacer()) {
            MarksOf(racer).preCheckpoint = pre->GetCheckpoint();
            if (racer == GetFocusedRacer())
                GoToPreCheckpoint();
        }
    } else if (event != nullptr && event->IsDerived(RaceCheckpointEvent::TYPE)) {
        auto* passed = static_cast<RaceCheckpointEvent*>(event);
        if (Avatar* racer = passed->GetRacer()) {
            MarksOf(racer).checkpoint = passed->GetCheckpoint();
            if (racer == GetFocusedRacer()) {
                if (Avatar* opponent = FindOpponent(racer))
                    GoToCheckpointCount(-1.0);
                else
                    GoToCheckpointFreeze(opponent, -1.0);
            }
        }
    } else if (event != nullptr && event->IsDerived(RaceStoppedEvent::TYPE)) {
        auto* stopped = static_cast<RaceStoppedEvent*>(event);
        if (Avatar* racer = stopped->GetRacer()) {
            // In a replay or a type 5 race, a racer who stops after the last checkpoint settles
            // the order. Indexes start at 0, so with five distances the last one is 4.
            if (mRaceMode != nullptr && (mRaceMode->IsReplay() || mRaceMode->IsRaceType5()) &&
                MarksOf(racer).checkpoint + 1 == mRaceMode->GetCheckpointDistances().GetQuantity())
                mLeadersFixed = true;
            if (racer == GetFocusedRacer())
                GoToFinished();
        }
    }
    // The base class sees the event whether or not it was used above, and its answer is the one
    // returned.
    return HudModeBase::HandleEvent(event);
}

// ---- States

namespace {

// Finds the registered state object by its type; null when there is none or it has another class,
// which the callers treat as nothing to do.
template <class T> T* HudStateOf(HudMode& mode) { return dynamic_cast<T*>(mode.GetModeState(T::TYPE)); }

} // namespace

void HudMode::GoToStarting()
{
    if (auto* state = HudStateOf<StateHudStarting>(*this))
        ChangeState(state);
}

void HudMode::GoToStarted()
{
    if (auto* state = HudStateOf<StateHudStarted>(*this))
        ChangeState(state);
}

void HudMode::GoToRacing() { GoToHudRacing(); }

void HudMode::GoToFocus()
{
    if (auto* state = HudStateOf<StateHudFocus>(*this))
        ChangeState(state);
}

void HudMode::GoToFinished()
{
    if (auto* state = HudStateOf<StateHudFinished>(*this))
        ChangeState(state);
}

void HudMode::GoToPreCheckpoint()
{
    if (auto* state = HudStateOf<StateHudPreCheckpoint>(*this))
        ChangeState(state);
}

void HudMode::GoToCheckpointCount(double duration)
{
    if (auto* state = HudStateOf<StateHudCheckpointCount>(*this)) {
        // The same state object serves each visit, so its duration is set anew before the change.
        state->SetDuration(duration);
        ChangeState(state);
    }
}

void HudMode::GoToCheckpointFreeze(Avatar* opponent, double duration)
{
    if (auto* state = HudStateOf<StateHudCheckpointFreeze>(*this)) {
        state->SetDuration(duration);
        state->SetOpponent(opponent);
        ChangeState(state);
    }
}

// ---- Visibility

int32_t HudMode::GetSplitIndex() { return HasSeveralRacers() ? HUD_SPLIT : HUD_SPLIT_SINGLE; }

GuiDialog* HudMode::GetHud(int32_t entry) const
{
    return entry >= 0 && entry < HUD_COUNT ? mHuds[entry] : nullptr;
}

// The mask says which entries belong to the present display, the flag whether this one is held
// back for now; both must agree. An index out of range is never shown.
bool HudMode::IsHudShown(int32_t entry) const
{
    return entry >= 0 && entry < HUD_COUNT && (mVisibleMask & (1 << entry)) != 0 && mDialogShown[entry];
}

void HudMode::ApplyShown(int32_t entry)
{
    GuiDialog* dialog = mHuds[entry];
    GuiStack* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (dialog == nullptr || stack == nullptr)
        return;
    if ((mVisibleMask & (1 << entry)) != 0 && mDialogShown[entry])
        stack->UnhideDialog(dialog);
    else
        stack->HideDialog(dialog);
}

// Only entries whose bit flips are touched: going from 5 to 6 changes bits 0 and 1. The new mask
// is stored first because ApplyShown reads it.
void HudMode::SetVisibleMask(int32_t mask)
{
    const int32_t changed = mask ^ mVisibleMask;
    mVisibleMask = mask;
    for (int32_t i = 0; i < HUD_COUNT; ++i)
        if ((changed & (1 << i)) != 0)
            ApplyShown(i);
}

// Either split index stands for whatever GetSplitMask returns, so callers need not know how many
// racers there are. Other indexes are clamped into the table, -1 to entry 0.
void HudMode::SetVisibleHuds(const std::vector<int32_t>& indexes)
{
    int32_t mask = 0;
    for (int32_t index : indexes) {
        if (index == HUD_SPLIT || index == HUD_SPLIT_SINGLE) {
            mask |= GetSplitMask();
            continue;
        }
        index = index < 0 ? 0 : (index >= HUD_COUNT ? HUD_COUNT - 1 : index);
        mask |= 1 << index;
    }
    SetVisibleMask(mask);
}

// The flag is kept even while the mask leaves the entry out, and takes effect when its bit is set
// later.
void HudMode::SetHudShown(int32_t entry, bool shown)
{
    if (entry < 0 || entry >= HUD_COUNT)
        return;
    mDialogShown[entry] = shown;
    ApplyShown(entry);
}

// Counts requests, so two calls to show need two to hide before the dialog goes. Extra hides stop
// at 0, and the count is kept even when no dialog exists; Update reads it too.
void HudMode::ShowStartsLeft(bool show)
{
    if (show)
        ++mStartsLeftCount;
    else if (mStartsLeftCount > 0)
        --mStartsLeftCount;
    GuiStack* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (mStartsLeftHud == nullptr || stack == nullptr)
        return;
    if (show && mStartsLeftCount == 1)
        stack->UnhideDialog(mStartsLeftHud);
    else if (mStartsLeftCount == 0)
        stack->HideDialog(mStartsLeftHud);
}

// ---- Texts

void HudMode::SetHudText(int32_t entry, const char* element, const std::wstring& text)
{
    // Either split index leads to the one dialog that fits the number of racers, here and in the
    // methods below.
    if (entry == HUD_SPLIT || entry == HUD_SPLIT_SINGLE)
        entry = GetSplitIndex();
    SetPlainElementText(GetHud(entry), String(element), text);
}

void HudMode::SetHudImage(int32_t entry, const char* element, const String& picture)
{
    if (entry == HUD_SPLIT || entry == HUD_SPLIT_SINGLE)
        entry = GetSplitIndex();
    GuiDialog* dialog = GetHud(entry);
    if (dialog != nullptr && !picture.IsEmpty())
        dialog->SetElementImage(String(element), picture);
}

// Falls back to "flag_world" for an empty edition, a missing configuration or an edition without a
// flag.
String HudMode::EditionFlag(const String& edition)
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    String flag;
    if (config != nullptr && !edition.IsEmpty() && config->GetEditionFlagSource(edition, flag) && !flag.IsEmpty())
        return flag;
    return String("flag_world");
}

String HudMode::EditionFlagOf(RaceData* raceData)
{
    auto* player = raceData != nullptr ? dynamic_cast<PlayerInfo*>(raceData->GetPlayerInfo()) : nullptr;
    return EditionFlag(player != nullptr ? player->GetEdition() : String());
}

String HudMode::RankRowFlag(GhostRankInfo* row)
{
    if (row != nullptr && !row->GetEdition().IsEmpty())
        return EditionFlag(row->GetEdition());
    // A row without an edition is this program's player or a ghost of it.
    Application* application = GetSystemApplication();
    PropertyContainer* properties = application != nullptr ? application->GetProperties() : nullptr;
    return EditionFlag(properties != nullptr ? properties->GetString("edition") : String());
}

// At the start the icon comes from the race mode by the row's role; otherwise it comes from the
// race data. If neither applies, icon stays empty and SetHudImage leaves the old picture in place.
void HudMode::WriteRowImages(int32_t entry, bool ghostRow, RaceData* raceData, bool startingIcon)
{
    SetHudImage(entry, ghostRow ? "ghostflag" : "playerflag", EditionFlagOf(raceData));
    String icon;
    String dialog;
    if (startingIcon && mRaceMode != nullptr)
        mRaceMode->GetGhostIcon(!ghostRow, icon, dialog);
    else if (mRaceMode != nullptr && raceData != nullptr)
        mRaceMode->GetRaceDataIcon(Ptr<RaceDataBase>(raceData), icon, dialog);
    SetHudImage(entry, ghostRow ? "ghosticon" : "playericon", icon);
}

void HudMode::GetBadgeImages(RaceData* raceData, String& front, String& back)
{
    front = String();
    back = String();
    Application* application = GetSystemApplication();
    auto* achievements =
        dynamic_cast<AchievementManagerQV*>(application != nullptr ? application->GetAchievementManager() : nullptr);
    if (achievements != nullptr && raceData != nullptr)
        achievements->GetAchievementImageNames(front, back, raceData->GetSkierAppearance());
}

void HudMode::WriteBadgeImages(int32_t entry, bool ghostRow, RaceData* raceData)
{
    String front;
    String back;
    GetBadgeImages(raceData, front, back);
    if (entry == HUD_SPLIT || entry == HUD_SPLIT_SINGLE)
        entry = GetSplitIndex();
    GuiDialog* dialog = GetHud(entry);
    if (dialog == nullptr)
        return;
    // Unlike SetHudImage, this passes the names on even when they are empty.
    dialog->SetElementImage(String(ghostRow ? "ghost_achievement_front" : "player_achievement_front"), front);
    dialog->SetElementImage(String(ghostRow ? "ghost_achievement_back" : "player_achievement_back"), back);
}

void HudMode::SetHudColour(int32_t entry, const char* element, const char* colour)
{
    if (entry == HUD_SPLIT || entry == HUD_SPLIT_SINGLE)
        entry = GetSplitIndex();
    GuiDialog* dialog = GetHud(entry);
    GuiStack* stack = dynamic_cast<GuiStack*>(GetGuiStack());
    if (dialog == nullptr || stack == nullptr)
        return;
    ColorRGBA value;
    stack->GetColor(value, String(colour));
    dialog->SetElementColor(String(element), value, GuiImage::TYPE);
}

// ---- Read-outs

int32_t HudMode::SoftCapSpeed(int32_t speedValue)
{
    // Multiplies in 64 bits because the product leaves 32 bits once speedValue exceeds 5965232. A
    // value of 27778 gives 100.
    const int32_t kmh = static_cast<int32_t>(static_cast<int64_t>(speedValue) * 360 / 100000);
    const double ratio = kmh / 200.0;
    // The factor is close to 1 at low speeds and collapses near 200: 100 reads 99, 160 reads 143,
    // 200 reads 73 and 300 reads 0. The read-out peaks at about 143 and falls beyond that.
    return static_cast<int32_t>(kmh * std::exp(-std::pow(ratio, 10.0)));
}

void HudMode::UpdateSpeed(double /*frameTime*/)
{
    Avatar* racer = GetFocusedRacer();
    if (racer == nullptr)
        return;
    SetHudText(HUD_SPEED, "kmh", std::to_wstring(SoftCapSpeed(racer->GetSpeedValue())));
}

void HudMode::UpdateJump(double /*frameTime*/)
{
    Avatar* racer = GetFocusedRacer();
    if (racer == nullptr)
        return;
    const int32_t now = RaceTimeMs(racer);
    // While the racer is in the air the longest distance so far is shown, so the figure cannot
    // shrink during a jump. Each such frame also moves mJumpShownAt on, which makes the waiting
    // time below count from the last one.
    if (racer->IsAirborne() && !racer->IsFallen()) {
        const int32_t length = static_cast<int32_t>(racer->GetJumpDistance());
        if (length > JUMP_SHOWN_ABOVE) {
            SetHudShown(HUD_JUMP, true);
            mJumpShownAt = now;
            if (length > mJumpLength)
                mJumpLength = length;
            SetHudText(HUD_JUMP, "distance", std::to_wstring(mJumpLength) + L" m");
        }
        return;
    }
    if (mJumpLength == 0)
        SetHudShown(HUD_JUMP, false);
    // Uses race time, not the clock, so the wait stands still when the racer's frames do. Clearing
    // the length lets the next jump start from nothing.
    if (mJumpShownAt + JUMP_KEPT_MS < now) {
        SetHudShown(HUD_JUMP, false);
        mJumpLength = 0;
    }
}

void HudMode::UpdateOnlineTime(double /*frameTime*/)
{
    const bool online = mRaceMode != nullptr && !mRaceMode->IsReplay() &&
                        (mRaceMode->IsRaceType2() || mRaceMode->IsRaceType8() || mRaceMode->IsRaceType3Or4());
    // The bit is tested first because the exclusive or below flips it and would otherwise switch
    // the entry on.
    if (!online) {
        if ((mVisibleMask & (1 << HUD_ONLINE_TIME)) != 0)
            SetVisibleMask(mVisibleMask ^ (1 << HUD_ONLINE_TIME));
        return;
    }
    const int32_t left = mOnlineDeadline - RaceModeBase::ToWholeSeconds(HudApplicationTime());
    // Seconds to the deadline. Far from it the dialog is held back; from ONLINE_READOUT_SECONDS
    // down to 0 it counts in milliseconds for FormatTime, 30 as 30000; past it a message replaces
    // the number.
    if (left > ONLINE_READOUT_SECONDS) {
        SetHudShown(HUD_ONLINE_TIME, false);
        return;
    }
    if (left >= 0) {
        SetHudText(HUD_ONLINE_TIME, "time", RaceModeBase::FormatTime(left * 1000, 0));
    } else {
        std::wstring text;
        GuiStack* stack = dynamic_cast<GuiStack*>(GetGuiStack());
        if (stack != nullptr)
            stack->GetTextOrKey(text, String("message_online_timeout"));
        else
            text = L"message_online_timeout";
        SetHudText(HUD_ONLINE_TIME, "time", text);
    }
    SetHudShown(HUD_ONLINE_TIME, true);
}

// An opponent with the player's own nick is shown by the "hud_ownghost" text instead; an empty
// opponent name stays empty.
std::wstring HudMode::OpponentRowName(const std::wstring& own, const std::wstring& opponent)
{
    if (opponent.empty() || opponent != own)
        return opponent;
    // The row has room for a nick, not for a nick and a mark beside it.
    return LocalText("hud_ownghost");
}

// Without a stack the key itself is returned, widened character by character.
std::wstring HudMode::LocalText(const char* key)
{
    std::wstring text;
    if (auto* stack = dynamic_cast<GuiStack*>(GetGuiStack()))
        stack->GetTextOrKey(text, String(key));
    else
        text.assign(key, key + std::strlen(key));
    return text;
}

void HudMode::UpdateTrackPosition(double frameTime)
{
    if (!Application::IsDeveloperMode()) {
        if ((mVisibleMask & (1 << HUD_TRACK_POSITION)) != 0)
            SetVisibleMask(mVisibleMask ^ (1 << HUD_TRACK_POSITION));
        return;
    }
    Avatar* racer = GetFocusedRacer();
    if (racer == nullptr)
        return;
    wchar_t text[64];
    // A frame time of 0.016 gives 62; the test avoids a division by zero. The buffer of 64 holds
    // three integers of up to 11 characters each with room to spare.
    const int32_t fps = frameTime > 0.0 ? static_cast<int32_t>(1.0 / frameTime) : 0;
    TrackResource* track = mRaceMode != nullptr ? mRaceMode->GetTrackResource() : nullptr;
    Camera* camera = mRaceMode != nullptr ? mRaceMode->GetActiveCamera() : nullptr;
    const float feature = TrackPositionFeature(camera, track != nullptr ? track->GetFeatureMap() : nullptr, racer);
    std::swprintf(text, 64, L"%d %d %d", fps, racer->GetTrackDistanceInt(), static_cast<int32_t>(100.0f * feature));
    SetHudText(HUD_TRACK_POSITION, "pos", text);
}

// With the free camera the value is read from the map under the camera and scaled from 0 to 255
// down to 0 to 1, so 51 gives 0.2; a missing map or a negative value gives 0. Otherwise it is the
// racer's own surface.
float HudMode::TrackPositionFeature(Camera* activeCamera, const FeatureSource* featureMap, Avatar* racer)
{
    if (activeCamera != nullptr && activeCamera->IsDerived(FreeCamera::TYPE)) {
        // The racer samples channel 1 for its surface; the camera reads the same.
        const int32_t value = featureMap != nullptr ? featureMap->GetFeature(activeCamera->GetLocation(), true, 1) : -1;
        return value < 0 ? 0.0f : static_cast<float>(value) / 255.0f;
    }
    Skier* skier = dynamic_cast<Skier*>(racer);
    // A RaceSkier supplies its skier through GetSkier, and that one takes precedence over the
    // direct cast.
    if (auto* racing = dynamic_cast<RaceSkier*>(racer))
        skier = racing->GetSkier();
    return skier != nullptr ? skier->GetSurface() : 0.0f;
}

} // namespace Ro3
