/*
 * Runs the loading mode: Initialize registers three loading states, and a map holds the named
 * screens, of which at most one is current. Update passes control to the active state, which walks
 * through its load levels and then pops itself or hands over to the next one; the screen is drawn
 * only while a state is on the stack. mCurrentScreen is a plain pointer into mScreens and
 * mCurrentSlot a copy of that entry's ad slot, so the two must change together whenever an entry
 * is selected, replaced or removed. Initialize has to run before the GoTo methods or LoadMode can
 * find their state.
 */
#include "modestates/LoadingModeBase.h"

#include "app/application/AdManagerAccess.h"
#include "app/application/AdStatsGuiAccess.h"
#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/images/SlicedFileImageDefinition.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/tasks/TaskManager.h"
#include "core/system/Log.h"
#include "gui/elements/GuiAdAccess.h"
#include "gui/screens/LoadingScreen.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "modestates/LoadingStates.h"
#include "profile/store/Profile.h"
#include "render/Renderer.h"
#include "render/textures/TextureManager.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LoadingModeBase, "Ro3.LoadingModeBase", Mode);

namespace {

// Returns null when there is no application or ad manager, so callers test the result and then
// simply skip the banner count.
AdStatsGuiAccess* GuiAdStats()
{
    Application* application = GetSystemApplication();
    AdManagerAccess* ads = application != nullptr ? application->GetAdManager() : nullptr;
    return ads != nullptr ? ads->GetGuiAdStats() : nullptr;
}

} // namespace

LoadingModeBase::LoadingModeBase() : mCurrentScreen(nullptr), mCurrentSlot(-1), mVisible(false) {}

LoadingModeBase::~LoadingModeBase()
{
    // The pointer refers into mScreens, so it is dropped before the map destroys the screens.
    mCurrentScreen = nullptr;
    mScreens.clear();
}

void LoadingModeBase::Initialize()
{
    Mode::Initialize();
    // The states come from virtual factories, so a derived mode can supply its own. The getters
    // cast to the matching loading class, so a replacement has to derive from it to be found.
    RegisterState(CreateLoadingGui());
    RegisterState(CreateLoadingRace());
    RegisterState(CreateLoadingGlobals());
}

void LoadingModeBase::Update(double frameTime)
{
    if (mCurrentScreen != nullptr && GetTopState() != nullptr) {
        Application* application = GetSystemApplication();
        // The screen gets the application's time, not frameTime. It is updated before the states
        // because a state may pop itself during Mode::Update.
        mCurrentScreen->Update(application != nullptr ? application->GetTime() : 0.0);
    }
    Mode::Update(frameTime);
}

void LoadingModeBase::Draw()
{
    // ShowLoadingScreen sets mVisible and nothing sets it back, so from then on the state stack
    // alone decides whether the current screen is drawn.
    if (mVisible && mCurrentScreen != nullptr && GetTopState() != nullptr)
        mCurrentScreen->Draw();
}

void LoadingModeBase::PopState()
{
    Mode::PopState();
    // The count is taken after the pop, so a state left underneath keeps the screen up.
    // mCurrentScreen stays set and serves the next loading too.
    if (GetStateCount() == 0 && mCurrentScreen != nullptr)
        mCurrentScreen->Hide();
}

void LoadingModeBase::OnStateEntered(StateMachineState* state)
{
    Mode::OnStateEntered(state);
    // Slot 0 is a real slot; only negative values mean no banner. Begin and stop both read
    // mCurrentSlot, so they refer to the same banner only if the current screen is not changed
    // while a state is entered.
    if (mCurrentSlot >= 0) {
        if (AdStatsGuiAccess* stats = GuiAdStats())
            stats->GuiAdBegin(mCurrentSlot, 1.0f, 1.0f);
    }
}

void LoadingModeBase::OnStateLeaving(StateMachineState* state)
{
    Mode::OnStateLeaving(state);
    if (mCurrentSlot >= 0) {
        if (AdStatsGuiAccess* stats = GuiAdStats())
            stats->AdStop(mCurrentSlot);
    }
}

StateMachineState* LoadingModeBase::CreateLoadingGui() { return new StateLoadingGui(); }

StateMachineState* LoadingModeBase::CreateLoadingRace() { return new StateLoadingRace(); }

StateMachineState* LoadingModeBase::CreateLoadingGlobals() { return new StateLoadingGlobals(); }

StateLoadingGui* LoadingModeBase::GetLoadingGui()
{
    return dynamic_cast<StateLoadingGui*>(GetModeState(StateLoadingGui::TYPE));
}

StateLoadingRace* LoadingModeBase::GetLoadingRace()
{
    return dynamic_cast<StateLoadingRace*>(GetModeState(StateLoadingRace::TYPE));
}

StateLoadingGlobals* LoadingModeBase::GetLoadingGlobals()
{
    return dynamic_cast<StateLoadingGlobals*>(GetModeState(StateLoadingGlobals::TYPE));
}

void LoadingModeBase::GoToLoadingGui()
{
    if (StateLoadingGui* state = GetLoadingGui())
        ChangeState(state);
    else
        LogError("LoadingModeBase: no GUI loading state");
}

void LoadingModeBase::GoToLoadingGlobals()
{
    if (StateLoadingGlobals* state = GetLoadingGlobals())
        ChangeState(state);
    else
        LogError("LoadingModeBase: no globals loading state");
}

void LoadingModeBase::LoadMode(Mode* mode)
{
    StateLoadingRace* state = GetLoadingRace();
    if (state == nullptr) {
        LogError("LoadingModeBase: no race loading state");
        return;
    }
    // The mode is set before the change because the state reads it in InitScene and OnLoaded.
    // Activation resets the load level but leaves the mode alone.
    state->SetMode(mode);
    ChangeState(state);
    ShowLoadingHint();
}

void LoadingModeBase::DrawScreen(const String& name)
{
    if (LoadingScreen* screen = FindScreen(name))
        screen->Draw();
}

void LoadingModeBase::CreateLoadingScreen(const String& name)
{
    auto found = mScreens.find(name.GetText());
    // Remaking a screen destroys the old one first. If it was current, nothing is current
    // afterwards, and the caller has to select the name again.
    if (found != mScreens.end()) {
        if (mCurrentScreen == found->second.screen.get()) {
            mCurrentScreen = nullptr;
            mCurrentSlot = -1;
        }
        mScreens.erase(found);
    }

    System* system = GetSystem();
    Application* application = GetSystemApplication();
    Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr;
    TextureManager* textures = renderer != nullptr ? renderer->GetTextureManager() : nullptr;

    GuiSystem* gui = GetGuiSystem();
    GuiAdProvider* provider = gui != nullptr ? gui->GetGuiAdProvider() : nullptr;
    GuiAdAccess* ad = provider != nullptr ? provider->FindGuiAd(name) : nullptr;
    Ptr<SlicedFileImageDefinition> picture;
    // An ad of this name wins over a texture replacement. Its image file is taken relative to the
    // provider's ad path.
    if (ad != nullptr) {
        const String path = provider->GetAdSystemPath() + ad->GetImageFile();
        picture = new SlicedFileImageDefinition(path.GetText(), "");
    } else {
        String file;
        String alpha;
        if (textures == nullptr || !textures->GetReplacement(name, file, alpha)) {
            // Both names are reset, so nothing a failed lookup may have written into them reaches
            // the picture.
            file = String();
            alpha = String();
        }
        picture = new SlicedFileImageDefinition(file.GetText(), alpha.GetText());
    }
    picture->SetName(name.GetText());

    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    float aspect = 0.0f;
    // A failed lookup gives 0, as does a missing configuration.
    if (config == nullptr || !config->GetScreenImageAspect(name, aspect))
        aspect = 0.0f;
    const int32_t width = system != nullptr ? system->GetWidth() : 0;
    const int32_t height = system != nullptr ? system->GetHeight() : 0;
    // The background and animation values come from virtual getters read once here, so a changed
    // value affects only screens made later.
    auto screen = std::make_unique<LoadingScreen>(picture.Get(), width, height, GetPixelAspect(), aspect,
                                                  GetBackgroundFile(), GetAnimationShapePattern(),
                                                  GetAnimationFrameCount(), GetAnimationSpeed(),
                                                  GetAnimationSymbolSize());
    screen->Bind(renderer);

    // The picture is loaded before the screen shows, not tile by tile.
    if (textures != nullptr)
        textures->PrepareTextures();
    if (system != nullptr && system->GetTaskManager() != nullptr)
        system->GetTaskManager()->WaitUntilIdle();
    AddScreen(name, std::move(screen), ad != nullptr ? ad->GetSlotId() : -1);
}

void LoadingModeBase::AddScreen(const String& name, std::unique_ptr<LoadingScreen> screen, int32_t adSlot)
{
    // A new name creates an entry with a null screen. The null test below keeps an unset
    // mCurrentScreen from matching it, which would make the new screen current by accident.
    Screen& entry = mScreens[name.GetText()];
    if (mCurrentScreen != nullptr && mCurrentScreen == entry.screen.get()) {
        // The new pointer is taken before the move empties the argument, and before the assignment
        // below destroys the old screen.
        mCurrentScreen = screen.get();
        mCurrentSlot = adSlot;
    }
    entry.screen = std::move(screen);
    entry.adSlot = adSlot;
}

LoadingScreen* LoadingModeBase::FindScreen(const String& name) const
{
    auto found = mScreens.find(name.GetText());
    return found != mScreens.end() ? found->second.screen.get() : nullptr;
}

void LoadingModeBase::SelectLoadingScreen(const String& name)
{
    auto found = mScreens.find(name.GetText());
    // An unknown name clears both the current screen and its slot instead of keeping the previous
    // pair.
    mCurrentScreen = found != mScreens.end() ? found->second.screen.get() : nullptr;
    mCurrentSlot = found != mScreens.end() ? found->second.adSlot : -1;
}

void LoadingModeBase::ShowLoadingScreen()
{
    mVisible = true;
    ShowLoadingHint();
    GoToLoadingGlobals();
}

void LoadingModeBase::OnGlobalsLoaded() {}

void LoadingModeBase::OnLoadFinished()
{
    Application* application = GetSystemApplication();
    if (application == nullptr || application->GetInitialMode() != Application::INITIAL_VALIDATION)
        return;
    // StateLoadingRace calls this after its pop, when the race mode it was given has been opened
    // and started, so validation starts last.
    if (Mode* validation = application->GetValidationMode())
        validation->Start();
}

String LoadingModeBase::GetBackgroundFile() const { return "gui/loading/loading"; }

String LoadingModeBase::GetAnimationShapePattern() const { return "loading_ani_%d_shape"; }

// Has to agree with the number of shapes that the name pattern can find in the background scene.
int32_t LoadingModeBase::GetAnimationFrameCount() const { return 3; }

float LoadingModeBase::GetAnimationSpeed() const { return 1.0f; }

float LoadingModeBase::GetAnimationSymbolSize() const { return 0.06f; }

void LoadingModeBase::ShowLoadingHint()
{
    Application* application = GetSystemApplication();
    auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
    int32_t counter = profile != nullptr ? profile->GetHint() : 0;
    // The hint goes to this fixed screen, whichever one is current. If it has not been created,
    // the profile's counter is left untouched.
    LoadingScreen* screen = FindScreen("loadingscreen_startup");
    if (screen == nullptr)
        return;
    const bool benchmark = application != nullptr && application->GetInitialMode() == Application::INITIAL_BENCHMARK;
    // The value held in counter after this call is what goes back to the profile. Without a
    // profile it starts at 0 and is not kept.
    screen->Show(counter, benchmark ? String("benchmark_message") : String());
    if (profile != nullptr)
        profile->SetHint(counter);
}

void LoadingModeBase::SetLoadingScreen(const String& dialogName)
{
    // A screen that exists is reused; calling CreateLoadingScreen directly would rebuild it.
    if (FindScreen(dialogName) == nullptr)
        CreateLoadingScreen(dialogName);
    SelectLoadingScreen(dialogName);
}

void LoadingModeBase::SetStartupLoadingScreen(const String& dialogName)
{
    // Makes the screen without selecting it, so the current screen and slot stay as they are.
    if (FindScreen(dialogName) == nullptr)
        CreateLoadingScreen(dialogName);
}

} // namespace Ro3
