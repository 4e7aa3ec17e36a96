/*
 * Drives each loading job as a level counter that rises over successive updates, with hooks for
 * what differs between the GUI, a mode and the globals. The base class has the shared resource
 * manager start the loads and build the content, then calls OnLoaded. Loading the GUI leads on to
 * the globals, and these lead to the application's first mode; a mode to load is handed over with
 * SetMode before its state is activated. Hooks that pop the state hold a Ptr to it first, since
 * they still use its members afterwards.
 */
#include "modestates/LoadingStates.h"

#include "app/application/Application.h"
#include "app/modes/Mode.h"
#include "app/modes/StateManager.h"
#include "app/resources/ResourceManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/tasks/TaskManager.h"
#include "core/system/Log.h"
#include "modestates/LoadingModeBase.h"
#include "modestates/MenuNavigation.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateLoading, "Ro3.StateLoading", ModeState);
RO3_IMPLEMENT_RTTI(StateLoadingGui, "Ro3.StateLoadingGui", StateLoading);
RO3_IMPLEMENT_RTTI(StateLoadingMode, "Ro3.StateLoadingMode", StateLoading);
RO3_IMPLEMENT_RTTI(StateLoadingRace, "Ro3.StateLoadingRace", StateLoadingMode);
RO3_IMPLEMENT_RTTI(StateLoadingGlobals, "Ro3.StateLoadingGlobals", StateLoading);

namespace {

ResourceManager* Resources()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetResourceManager() : nullptr;
}

// The program ends with this message when the files the menu needs do not
// load: nothing else could be shown to the player.
void EndWithMissingFile(const String& file)
{
    // Without a System nothing is shut down, but the callers still return true, so the state stays
    // abandoned.
    if (System* system = GetSystem())
        system->Shutdown(-1, "The game could not load '%s': the file is missing or damaged. Please install the "
                             "game again.", file.GetText());
}

} // namespace

StateLoading::StateLoading() : mLoadLevel(0), mAbandoned(false) {}

void StateLoading::OnActivation(StateMachineState* previous)
{
    ModeState::OnActivation(previous);
    // States are registered once and activated again for later loads. Without this reset a second
    // race would start at level 5 and go straight to OnLoaded.
    mLoadLevel = 0;
    mAbandoned = false;
}

bool StateLoading::OnLoadFailed(const String& /*file*/) { return false; }

void StateLoading::SetLevel(int32_t level)
{
    mLoadLevel = level;
    LogDebug("%s reached load level %d", GetType().GetName(), level);
}

void StateLoading::Update(double frameTime)
{
    if (mAbandoned)
        return;
    ResourceManager* resources = Resources();
    // Even when nothing has to be waited for, a job takes five updates: 0 to 1, 1 to 2, 2 through
    // 3 to 4, 4 to 5, and OnLoaded in the fifth.
    switch (mLoadLevel) {
    case 0:
        if (resources != nullptr)
            resources->PrepareAll();
        SetLevel(1);
        break;
    case 1:
        // A missing resource manager counts as loaded, so the levels still advance.
        if (resources == nullptr || resources->AllLoaded()) {
            if (resources != nullptr && resources->AnyFailed()) {
                LogWarning("StateLoading::Update: at least one loader failed");
                // Nothing is built from a half-loaded set of files.
                Ptr<StateMachineState> self = this;
                // OnLoadFailed may pop this state; self keeps it alive so that mAbandoned can
                // still be written. When it returns false, the job goes on to level 2 with what
                // did load.
                if (OnLoadFailed(resources->GetFailedFile())) {
                    mAbandoned = true;
                    return;
                }
            }
            SetLevel(2);
        }
        break;
    case 2:
    case 3:
        // The level becomes 3 before InitScene runs. If InitScene fails, the level stays at 3, and
        // another update would repeat InitScene but not InitializeAll.
        if (mLoadLevel == 2) {
            if (resources != nullptr)
                resources->InitializeAll();
            SetLevel(3);
        }
        if (InitScene()) {
            SetLevel(4);
        } else if (System* system = GetSystem()) {
            system->Shutdown(-1, "StateLoading::InitScene failed");
        }
        break;
    case 4: {
        System* system = GetSystem();
        TaskManager* tasks = system != nullptr ? system->GetTaskManager() : nullptr;
        // A missing task manager counts as idle.
        if (tasks == nullptr || tasks->IsIdle())
            SetLevel(kLoadedLevel);
        // The update ends here: nothing above runs on a half-built scene.
        return;
    }
    default:
        OnLoaded();
        break;
    }
    ModeState::Update(frameTime);
}

LoadingModeBase* StateLoading::GetMode() const
{
    // Null when the state has no manager or its owner is another kind of mode, so callers test the
    // result.
    return mStateManager != nullptr ? dynamic_cast<LoadingModeBase*>(mStateManager->GetOwner()) : nullptr;
}

bool StateLoadingGui::InitScene()
{
    // The GUI system's scene preparation needs nothing of the renderer here.
    return true;
}

void StateLoadingGui::OnLoaded()
{
    if (LoadingModeBase* mode = GetMode())
        mode->ShowLoadingScreen();
}

bool StateLoadingGui::OnLoadFailed(const String& file)
{
    EndWithMissingFile(file);
    return true;
}

StateLoadingMode::StateLoadingMode() : mMode(nullptr) {}

bool StateLoadingMode::OnLoadFailed(const String& file)
{
    // mMode is read after the pop, so the state must outlive it. The pop comes first so that the
    // application is told once this state has left the stack.
    Ptr<StateMachineState> self = this;
    if (LoadingModeBase* mode = GetMode())
        mode->PopState();
    if (Application* application = GetSystemApplication())
        application->OnModeLoadFailed(mMode, file);
    return true;
}

bool StateLoadingMode::InitScene()
{
    // Without a mode the step still succeeds, and OnLoaded then only pops the state.
    if (mMode != nullptr)
        mMode->SetupScene();
    return true;
}

void StateLoadingMode::OnLoaded()
{
    Ptr<StateMachineState> self = this;
    if (LoadingModeBase* mode = GetMode())
        mode->PopState();
    // The local copy keeps OpenMode and Start on the same mode, even if mMode is set again in
    // between. Start is called whether or not the mode was already open.
    Mode* loaded = mMode;
    if (loaded == nullptr)
        return;
    Application* application = GetSystemApplication();
    if (application != nullptr && !application->IsModeOpen(loaded))
        application->OpenMode(loaded, nullptr);
    loaded->Start();
}

void StateLoadingRace::OnLoaded()
{
    // The Ptr inside the base method is gone once that returns, and GetMode still needs this
    // object, so it holds its own.
    Ptr<StateMachineState> self = this;
    StateLoadingMode::OnLoaded();
    if (LoadingModeBase* mode = GetMode())
        mode->OnLoadFinished();
}

bool StateLoadingGlobals::InitScene()
{
    Application* application = GetSystemApplication();
    // With no application or menu the cast gives null; the background is skipped and loading goes
    // on.
    if (auto* menu = dynamic_cast<MenuNavigation*>(application != nullptr ? application->GetMenuMode() : nullptr))
        menu->LoadBackground();
    return true;
}

bool StateLoadingGlobals::OnLoadFailed(const String& file)
{
    EndWithMissingFile(file);
    return true;
}

void StateLoadingGlobals::OnLoaded()
{
    Ptr<StateMachineState> self = this;
    LoadingModeBase* mode = GetMode();
    LogInfo("StateLoadingGlobals: global resources loaded, opening the first mode");
    // mode was fetched before the pop. OnGlobalsLoaded runs before the first mode opens, so a
    // derived loading mode can still prepare something for it.
    if (mode != nullptr) {
        mode->PopState();
        mode->OnGlobalsLoaded();
    }
    if (Application* application = GetSystemApplication())
        application->OpenInitialMode();
}

} // namespace Ro3
