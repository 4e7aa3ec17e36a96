#include "game/GameInputScript.h"

#include "modestates/ModeStateBase.h"

#include "app/application/Application.h"
#include "app/images/SaveScreenshot.h"
#include "app/modes/Mode.h"
#include "app/modes/ModeState.h"
#include "app/modes/StateMachineState.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiView.h"
#include "game/RaceLiveMode.h"
#include "game/ScreenChecks.h"
#include "physics/RigidBodyP2.h"
#include "race/mode/RaceMode.h"
#include "race/mode/RaceSkier.h"
#include "race/records/RaceData.h"
#include "skier/cash/CashMode.h"
#include "skier/skier/Skier.h"
#include "skier/skier/SkierRaceHost.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace Ro3 {

namespace {

// The steering key the script's driver holds for the skier now: a turn toward
// the course 12 m ahead, kept to the next gate's side of the course; -1 none.
// The race-clock seconds of an "until race:<seconds>" wait; false when the
// argument is not such a wait or its seconds are not a number of at least 0.
bool ReadRaceWait(const std::string& argument, double& seconds)
{
    static const std::string kPrefix = "race:";
    if (argument.compare(0, kPrefix.size(), kPrefix) != 0)
        return false;
    const char* begin = argument.c_str() + kPrefix.size();
    char* end = nullptr;
    seconds = std::strtod(begin, &end);
    return end != begin && (*end == '\0' || *end == ' ') && std::isfinite(seconds) && seconds >= 0.0;
}

int32_t ScriptDriverKey(Skier& skier)
{
    SkierRaceHost* host = skier.GetHost();
    const SegmentedCurvef* curve = host != nullptr ? host->GetTrackCurve() : nullptr;
    RigidBodyP2* body = skier.GetMainBody();
    if (curve == nullptr || body == nullptr || skier.IsFallen())
        return -1;
    const Vector3f position = body->mPosition;
    Vector3f target = curve->GetPosition(curve->GetDistanceAt(position, false) + 12.0f);
    RaceData* own = skier.GetRaceData();
    Vector3f first;
    Vector3f second;
    if (own != nullptr && host->GetFlagPosition(own->GetNextFlagPair(), 0, first) &&
        host->GetFlagPosition(own->GetNextFlagPair(), 1, second)) {
        const Vector3f middle = (first + second) * 0.5f;
        const Vector3f onCurve = curve->GetPosition(curve->GetDistanceAt(middle, false));
        target.x += middle.x - onCurve.x;
        target.z += middle.z - onCurve.z;
    }
    const Vector3f forward = body->mOrientation.GetColumn(2);
    float dx = target.x - position.x;
    float dz = target.z - position.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (!(length > 0.0f))
        return -1;
    dx /= length;
    dz /= length;
    // Positive when the target lies to the skier's left.
    const float side = forward.z * dx - forward.x * dz;
    if (side > 0.08f)
        return Skier::KEY_LEFT;
    if (side < -0.08f)
        return Skier::KEY_RIGHT;
    return -1;
}

void PushScriptKey(const char* name, bool down)
{
    const SDL_Keycode key = SDL_GetKeyFromName(name);
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    if (SDL_PushEvent(&event) < 0)
        LogError("GameInputScript: key '%s' not queued: %s", name, SDL_GetError());
}

// The pointer moved to that pixel of the window and its left button pressed
// and let go there, queued together as a touchpad's tap (or any click on a
// slow frame) brings them: the game reads them from the window's events, as
// a player's.
void PushScriptClick(int32_t x, int32_t y)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.state = SDL_PRESSED;
    press.button.clicks = 1;
    press.button.x = x;
    press.button.y = y;
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    release.button.state = SDL_RELEASED;
    for (SDL_Event* event : {&motion, &press, &release}) {
        if (SDL_PushEvent(event) < 0)
            LogError("GameInputScript: click not queued: %s", SDL_GetError());
    }
}

} // namespace

Skier* GameInputScript::FindRunningPlayerSkier()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    Skier* skier = nullptr;
    for (int32_t i = 0; application != nullptr && i < application->GetOpenModeCount() && skier == nullptr; ++i) {
        auto* race = dynamic_cast<RaceLiveMode*>(application->GetOpenMode(i));
        auto* player = race != nullptr ? dynamic_cast<RaceSkier*>(race->GetPlayerAvatar()) : nullptr;
        if (auto* cash = dynamic_cast<CashMode*>(application->GetOpenMode(i)))
            player = dynamic_cast<RaceSkier*>(cash->GetPlayerSkier());
        if (player != nullptr && RaceLiveMode::IsAvatarRunning(player))
            skier = player->GetSkier();
    }
    return skier;
}

void GameInputScript::Drive()
{
    Skier* skier = FindRunningPlayerSkier();
    const int32_t wanted = mDriving && skier != nullptr ? ScriptDriverKey(*skier) : -1;
    if (wanted == mDriveKey)
        return;
    static const char* const kSteeringKeys[2] = {"Left", "Right"};
    if (mDriveKey >= 0)
        PushScriptKey(kSteeringKeys[mDriveKey], false);
    if (wanted >= 0)
        PushScriptKey(kSteeringKeys[wanted], true);
    mDriveKey = wanted;
}

bool GameInputScript::Parse(const std::string& text)
{
    mSteps.clear();
    mNext = 0;
    mLastTime = -1.0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // The indices of the "if" steps whose "end" has not come yet.
    std::vector<size_t> openIfs;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream fields(line);
        Step step;
        fields >> step.delay >> step.command;
        const bool read = !fields.fail();
        std::getline(fields >> std::ws, step.argument);
        while (!step.argument.empty() && (step.argument.back() == '\r' || step.argument.back() == ' '))
            step.argument.pop_back();
        const bool known = step.command == "key" || step.command == "press" || step.command == "release" ||
                           step.command == "drive" || step.command == "type" || step.command == "shot" ||
                           step.command == "click" || step.command == "until" || step.command == "if" ||
                           step.command == "end" || step.command == "quit" || step.command == "text";
        bool complete = step.command == "quit" || step.command == "end" ? step.argument.empty()
                                                                          : !step.argument.empty();
        if (step.command == "end" && openIfs.empty())
            complete = false;
        double raceSeconds = 0.0;
        if (step.command == "until" && step.argument.compare(0, 5, "race:") == 0 && !ReadRaceWait(step.argument, raceSeconds))
            complete = false;
        if (!read || !std::isfinite(step.delay) || step.delay < 0.0 || !known || !complete) {
            LogWarning("GameInputScript: line %d not understood", number);
            continue;
        }
        if (step.command == "if") {
            openIfs.push_back(mSteps.size());
        } else if (step.command == "end") {
            mSteps[openIfs.back()].end = mSteps.size();
            openIfs.pop_back();
        }
        mSteps.push_back(step);
    }
    // An "if" left open reaches to the end of the script.
    for (const size_t open : openIfs) {
        LogWarning("GameInputScript: an 'if %s' has no end", mSteps[open].argument.c_str());
        mSteps[open].end = mSteps.size();
    }
    return !mSteps.empty();
}

bool GameInputScript::Load(const String& path)
{
    std::ifstream in(path.GetText(), std::ios::binary);
    if (!in) {
        LogError("GameInputScript: cannot read '%s'", path.GetText());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str());
}

void GameInputScript::NoteSkierFalls()
{
    Skier* skier = FindRunningPlayerSkier();
    const int32_t fallen = skier == nullptr ? -1 : skier->IsFallen() ? 1 : 0;
    if (fallen >= 0 && fallen != mSkierFallen)
        LogInfo("GameInputScript: the player's skier %s at %.2f s", fallen == 1 ? "falls" : "stands",
                skier->GetRaceTime());
    mSkierFallen = fallen;
}

GameInputScript::~GameInputScript()
{
    if (mShotPending && *mShotPending)
        LogError("GameInputScript: the run ended before the screenshot '%s' was saved", mShotPath.c_str());
}

bool GameInputScript::IsShotPending(double time)
{
    if (!mShotPending || !*mShotPending)
        return false;
    // A frame that never comes (a window minimised for good) ends the run
    // instead of hanging it.
    if (time - mLastTime > kUntilLimitSeconds) {
        LogError("GameInputScript: screenshot '%s' not saved after %.0f s, ending the run", mShotPath.c_str(),
                 kUntilLimitSeconds);
        mShotPending.reset();
        mNext = mSteps.size();
        if (System* system = GetSystem())
            system->Quit();
    }
    return true;
}

void GameInputScript::Update(double time)
{
    NoteSkierFalls();
    if (mDriving || mDriveKey >= 0)
        Drive();
    if (mLastTime < 0.0)
        mLastTime = time;
    // The steps after a shot (a key that changes the screen, the end of the
    // run) wait for its frame: under load a frame may take longer than the
    // delay the script gives it.
    if (IsShotPending(time))
        return;
    // Input put into the window's events is read in the frame it was put in
    // and reaches the screens only in the next: the step after it (a text
    // read, a shot, the next click) waits those frames out, however few
    // seconds of the script's delay they took on a loaded machine.
    if (mInputFramesLeft > 0) {
        --mInputFramesLeft;
        return;
    }
    while (mNext < mSteps.size() && time - mLastTime >= mSteps[mNext].delay) {
        const Step& step = mSteps[mNext];
        if (step.command == "until") {
            // "until <type> [seconds]": a longer wait than the usual limit
            // (a whole race) names its own, at most kUntilMostSeconds.
            std::string typeName = step.argument;
            double limit = kUntilLimitSeconds;
            const size_t blank = typeName.find(' ');
            if (blank != std::string::npos) {
                const double asked = std::atof(typeName.c_str() + blank + 1);
                if (asked > 0.0)
                    limit = std::min(asked, kUntilMostSeconds);
                typeName.erase(blank);
            }
            std::string reached;
            if (!IsReached(typeName, reached)) {
                // A screen that never comes ends the run instead of hanging it.
                if (time - mLastTime - step.delay > limit) {
                    LogError("GameInputScript: %s not shown after %.0f s, ending the run", typeName.c_str(), limit);
                    mRaceWaitFrom = -1.0;
                    mNext = mSteps.size();
                    if (System* system = GetSystem())
                        system->Quit();
                }
                return;
            }
            if (reached == typeName)
                LogInfo("GameInputScript: until %s reached", typeName.c_str());
            else
                LogInfo("GameInputScript: until %s reached (%s)", typeName.c_str(), reached.c_str());
            mRaceWaitFrom = -1.0;
            mLastTime = time;
            ++mNext;
            continue;
        }
        // "if" and "end" act on nothing the player sees: no frame of their own.
        if (step.command == "if") {
            std::string reached;
            const bool shown = IsReached(step.argument, reached);
            mRaceWaitFrom = -1.0;
            LogInfo("GameInputScript: if %s: %s", step.argument.c_str(), shown ? "yes" : "no, skipped to its end");
            mLastTime = time;
            mNext = shown ? mNext + 1 : step.end + 1;
            continue;
        }
        if (step.command == "end") {
            mLastTime = time;
            ++mNext;
            continue;
        }
        // One step a frame, timed from when it ran: a frame that stalled for
        // seconds would otherwise run several steps at once, a key with the
        // screenshot meant to show its effect, or two keys the screen below
        // takes in one go.
        mLastTime = time;
        Run(mSteps[mNext++]);
        return;
    }
}

bool GameInputScript::FindRaceClock(double& clock)
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    for (int32_t i = 0; application != nullptr && i < application->GetOpenModeCount(); ++i) {
        if (auto* race = dynamic_cast<RaceMode*>(application->GetOpenMode(i))) {
            clock = race->GetRaceClock();
            return true;
        }
    }
    return false;
}

bool GameInputScript::IsReached(const std::string& argument, std::string& reached)
{
    for (size_t from = 0; from <= argument.size();) {
        const size_t bar = std::min(argument.find('|', from), argument.size());
        const std::string one = argument.substr(from, bar - from);
        if (!one.empty() && IsReachedOne(one)) {
            reached = one;
            return true;
        }
        from = bar + 1;
    }
    return false;
}

bool GameInputScript::IsReachedOne(const std::string& argument)
{
    // "race:<seconds>": the race clock, which a slow frame holds back and a
    // pause stops, has run that long since the wait began; what follows a
    // race's own time (the camera's glide, the skier's way down) is there
    // then however slowly the frames came.
    double seconds = 0.0;
    if (!ReadRaceWait(argument, seconds))
        return IsStateShown(argument);
    double clock = 0.0;
    if (!FindRaceClock(clock))
        return false;
    if (mRaceWaitFrom < 0.0)
        mRaceWaitFrom = clock;
    return clock - mRaceWaitFrom >= seconds;
}

bool GameInputScript::IsStateShown(const std::string& argument)
{
    // "file:<path>": something outside the game (a test's server) says it is ready.
    static const std::string kFilePrefix = "file:";
    if (argument.compare(0, kFilePrefix.size(), kFilePrefix) == 0) {
        std::error_code missing;
        return std::filesystem::exists(argument.substr(kFilePrefix.size()), missing);
    }
    // The player's skier in a race, which the race clock moves, not the
    // script's: "skier:fallen" while it lies after a fall, "skier:up" while it
    // runs on its skis.
    if (argument == "skier:fallen" || argument == "skier:up") {
        Skier* skier = FindRunningPlayerSkier();
        return skier != nullptr && skier->IsFallen() == (argument == "skier:fallen");
    }
    // "skier:rewindable": the skier holds a snapshot a skip back would return to.
    if (argument == "skier:rewindable") {
        Skier* skier = FindRunningPlayerSkier();
        const int32_t count = skier != nullptr ? skier->GetHistoryCount() : 0;
        return count > 0 && RaceLiveMode::ChooseSkipBackSnapshot(
                                count, static_cast<int32_t>(skier->GetHistoryEntry(count - 1).frame),
                                skier->GetFrame()) >= 0;
    }
    // "<type>/<dialog>": the state of that type is on top and has that dialog
    // open and loaded (a dialog stays hidden and takes no keys until its
    // pictures are loaded, which a slow frame puts off); "<type>/<dialog>/<button>":
    // and that button of it can be pressed (shown and not disabled), for a
    // page that enables a button once an answer from elsewhere has come.
    const size_t slash = argument.find('/');
    const std::string typeName = argument.substr(0, slash);
    std::string dialog = slash != std::string::npos ? argument.substr(slash + 1) : std::string();
    const size_t buttonSlash = dialog.find('/');
    const std::string buttonId = buttonSlash != std::string::npos ? dialog.substr(buttonSlash + 1) : std::string();
    if (buttonSlash != std::string::npos)
        dialog.erase(buttonSlash);
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    for (int32_t i = 0; application != nullptr && i < application->GetOpenModeCount(); ++i) {
        Mode* mode = application->GetOpenMode(i);
        StateMachineState* top = mode != nullptr ? mode->GetTopState() : nullptr;
        if (top == nullptr || typeName != top->GetType().GetName())
            continue;
        if (dialog.empty())
            return true;
        auto* state = dynamic_cast<ModeStateBase*>(top);
        GuiDialog* found = state != nullptr ? state->FindDialog(dialog.c_str()) : nullptr;
        if (found == nullptr || found->IsLoading())
            continue;
        if (buttonId.empty())
            return true;
        auto* button = dynamic_cast<GuiButton*>(found->FindElementById(String(buttonId.c_str()), true));
        if (button != nullptr && button->IsVisible() && !button->IsDisabled())
            return true;
    }
    return false;
}

bool GameInputScript::ReadShownText(const std::string& argument, std::wstring& text)
{
    const size_t slash = argument.find('/');
    if (slash == std::string::npos)
        return false;
    const String dialogId(argument.substr(0, slash).c_str());
    const String elementId(argument.substr(slash + 1).c_str());
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    for (int32_t i = 0; application != nullptr && i < application->GetOpenModeCount(); ++i) {
        Mode* mode = application->GetOpenMode(i);
        if (mode == nullptr)
            continue;
        // The mode's own stack (a HUD's) and its top state's.
        auto* top = dynamic_cast<ModeState*>(mode->GetTopState());
        for (ModeGuiStack* held : {mode->GetGuiStack(), top != nullptr ? top->GetGuiStack() : nullptr}) {
            auto* stack = dynamic_cast<GuiStack*>(held);
            GuiDialog* dialog = stack != nullptr ? stack->FindDialog(dialogId) : nullptr;
            auto* shown =
                dynamic_cast<GuiText*>(dialog != nullptr ? dialog->FindElementById(elementId, true) : nullptr);
            if (shown == nullptr || dialog->IsHidden())
                continue;
            text = shown->GetText();
            return true;
        }
    }
    return false;
}

bool GameInputScript::ClickButton(const std::string& argument, bool& queued)
{
    queued = false;
    const size_t slash = argument.find('/');
    if (slash == std::string::npos)
        return false;
    const String dialogId(argument.substr(0, slash).c_str());
    const String buttonId(argument.substr(slash + 1).c_str());
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    for (int32_t i = 0; application != nullptr && i < application->GetOpenModeCount(); ++i) {
        Mode* mode = application->GetOpenMode(i);
        auto* state = dynamic_cast<ModeStateBase*>(mode != nullptr ? mode->GetTopState() : nullptr);
        GuiDialog* dialog = state != nullptr ? state->FindDialog(dialogId) : nullptr;
        auto* button = dynamic_cast<GuiButton*>(dialog != nullptr ? dialog->FindElementById(buttonId, true) : nullptr);
        if (button == nullptr || button->IsDisabled() || !button->IsVisible() || dialog->IsHidden())
            continue;
        float x = 0.0f;
        float y = 0.0f;
        if (!GuiView::GetScreenFraction(*button, 0.5f, 0.5f, x, y)) {
            LogWarning("GameInputScript: button '%s' is out of sight", argument.c_str());
            return true;
        }
        queued = true;
        const int32_t width = std::max(system->GetWidth(), 1);
        const int32_t height = std::max(system->GetHeight(), 1);
        PushScriptClick(std::clamp(static_cast<int32_t>(std::lround(x * static_cast<float>(width))), 0, width - 1),
                        std::clamp(static_cast<int32_t>(std::lround(y * static_cast<float>(height))), 0, height - 1));
        return true;
    }
    return false;
}

void GameInputScript::Shoot(const std::string& path)
{
    System* system = GetSystem();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    if (renderer == nullptr) {
        LogError("GameInputScript: no screenshot for '%s'", path.c_str());
        return;
    }
    // The frame drawn next, saved before it is shown, straight under its own
    // name: other programs (tests running side by side) may shoot into the
    // same folder in the same second.
    auto pending = std::make_shared<bool>(true);
    mShotPending = pending;
    mShotPath = path;
    SaveNextShownFrameAs(*renderer, String(path.c_str()), [pending, path](bool saved) {
        *pending = false;
        if (!saved) {
            LogError("GameInputScript: no screenshot for '%s'", path.c_str());
            return;
        }
        // The screen as the player saw it: dialogs over each other, texts
        // lost in what lies behind them (the dialogs as this frame drew them).
        ScreenChecks::CheckShot(String(path.c_str()));
    });
}

void GameInputScript::Run(const Step& step)
{
    System* system = GetSystem();
    // Typed text may be a password: only its length is logged.
    if (step.command == "type")
        LogInfo("GameInputScript: type %zu bytes", step.argument.size());
    else
        LogInfo("GameInputScript: %s %s", step.command.c_str(), step.argument.c_str());
    if (step.command == "quit") {
        if (system != nullptr)
            system->Quit();
        return;
    }
    if (step.command == "shot") {
        Shoot(step.argument);
        return;
    }
    if (step.command == "click") {
        bool queued = false;
        if (!ClickButton(step.argument, queued))
            LogWarning("GameInputScript: no button '%s' to click", step.argument.c_str());
        if (queued)
            mInputFramesLeft = kInputFrames;
        return;
    }
    if (step.command == "text") {
        std::wstring text;
        if (ReadShownText(step.argument, text))
            LogInfo("GameInputScript: text %s: \"%s\"", step.argument.c_str(), Utf8FromWide(text).c_str());
        else
            LogWarning("GameInputScript: no text '%s' shown", step.argument.c_str());
        return;
    }
    if (step.command == "drive") {
        mDriving = step.argument == "on";
        return;
    }
    if (step.command == "type") {
        mInputFramesLeft = kInputFrames;
        // Typed text reaches the game as the system's text input does, a few
        // characters an event, never splitting a UTF-8 sequence.
        const std::string& text = step.argument;
        for (size_t at = 0; at < text.size();) {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            size_t length = std::min(text.size() - at, sizeof(event.text.text) - 1);
            while (length > 0 && at + length < text.size() &&
                   (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
                --length;
            if (length == 0)
                break;
            std::memcpy(event.text.text, text.data() + at, length);
            if (SDL_PushEvent(&event) < 0)
                LogError("GameInputScript: text not queued: %s", SDL_GetError());
            at += length;
        }
        return;
    }
    const SDL_Keycode key = SDL_GetKeyFromName(step.argument.c_str());
    if (key == SDLK_UNKNOWN) {
        LogWarning("GameInputScript: unknown key '%s'", step.argument.c_str());
        return;
    }
    mInputFramesLeft = kInputFrames;
    // "press" holds the key down until its "release"; "key" taps it.
    std::vector<Uint32> types;
    if (step.command != "release")
        types.push_back(SDL_KEYDOWN);
    if (step.command != "press")
        types.push_back(SDL_KEYUP);
    for (const Uint32 type : types) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.windowID = 0;
        if (SDL_PushEvent(&event) < 0)
            LogError("GameInputScript: key '%s' not queued: %s", step.argument.c_str(), SDL_GetError());
        // A key that types a character brings it as text input right after
        // its press, as the keyboard does; the game takes a letter's press
        // from that text.
        if (type == SDL_KEYDOWN && key > SDLK_SPACE && key < SDLK_DELETE && SDL_IsTextInputActive()) {
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.text[0] = static_cast<char>(key);
            if (SDL_PushEvent(&text) < 0)
                LogError("GameInputScript: text of key '%s' not queued: %s", step.argument.c_str(), SDL_GetError());
        }
    }
}

} // namespace Ro3
