#include "game/GameInputScript.h"

#include "app/application/Application.h"
#include "app/images/SaveScreenshot.h"
#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "app/system/System.h"
#include "core/system/Log.h"

#include <SDL.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Ro3 {

bool GameInputScript::Parse(const std::string& text)
{
    mSteps.clear();
    mNext = 0;
    mLastTime = -1.0;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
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
        const bool known =
            step.command == "key" || step.command == "shot" || step.command == "until" || step.command == "quit";
        const bool complete = step.command == "quit" || !step.argument.empty();
        if (!read || !std::isfinite(step.delay) || step.delay < 0.0 || !known || !complete) {
            LogWarning("GameInputScript: line %d not understood", number);
            continue;
        }
        mSteps.push_back(step);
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

void GameInputScript::Update(double time)
{
    if (mLastTime < 0.0)
        mLastTime = time;
    while (mNext < mSteps.size() && time - mLastTime >= mSteps[mNext].delay) {
        const Step& step = mSteps[mNext];
        if (step.command == "until") {
            if (!IsStateShown(step.argument)) {
                // A screen that never comes ends the run instead of hanging it.
                if (time - mLastTime - step.delay > kUntilLimitSeconds) {
                    LogError("GameInputScript: %s not shown after %.0f s, ending the run", step.argument.c_str(),
                             kUntilLimitSeconds);
                    mNext = mSteps.size();
                    if (System* system = GetSystem())
                        system->Quit();
                }
                return;
            }
            LogInfo("GameInputScript: until %s reached", step.argument.c_str());
            mLastTime = time;
            ++mNext;
            continue;
        }
        mLastTime += step.delay;
        Run(mSteps[mNext++]);
    }
}

bool GameInputScript::IsStateShown(const std::string& typeName)
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    for (int32_t i = 0; application != nullptr && i < application->GetOpenModeCount(); ++i) {
        Mode* mode = application->GetOpenMode(i);
        StateMachineState* top = mode != nullptr ? mode->GetTopState() : nullptr;
        if (top != nullptr && typeName == top->GetType().GetName())
            return true;
    }
    return false;
}

void GameInputScript::Run(const Step& step)
{
    System* system = GetSystem();
    LogInfo("GameInputScript: %s %s", step.command.c_str(), step.argument.c_str());
    if (step.command == "quit") {
        if (system != nullptr)
            system->Quit();
        return;
    }
    if (step.command == "shot") {
        Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
        const std::filesystem::path target(step.argument);
        String saved;
        const std::string folder = target.parent_path().string() + "/";
        if (renderer == nullptr || !SaveScreenshot(*renderer, folder.c_str(), &saved)) {
            LogError("GameInputScript: no screenshot for '%s'", step.argument.c_str());
            return;
        }
        std::error_code failed;
        std::filesystem::rename(target.parent_path() / saved.GetText(), target, failed);
        if (failed)
            LogError("GameInputScript: could not name the screenshot '%s'", step.argument.c_str());
        return;
    }
    const SDL_Keycode key = SDL_GetKeyFromName(step.argument.c_str());
    if (key == SDLK_UNKNOWN) {
        LogWarning("GameInputScript: unknown key '%s'", step.argument.c_str());
        return;
    }
    for (const Uint32 type : {static_cast<Uint32>(SDL_KEYDOWN), static_cast<Uint32>(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        event.key.windowID = 0;
        if (SDL_PushEvent(&event) < 0)
            LogError("GameInputScript: key '%s' not queued: %s", step.argument.c_str(), SDL_GetError());
    }
}

} // namespace Ro3
