/*
 * Measures the frame rate at one fixed place of a track, quality level by level, then stores the
 * settings of the level it ends with and quits the program. Start finds the place, creates the
 * racers, sets the scene to the first row of BenchmarkLevels and begins level 0. TestLevel has
 * mLevels apply a level and then starts the measuring state; the rate comes back through
 * OnMeasured and goes on to mLevels, which holds a reference to this mode. Options, scene and
 * racers are changed side by side, because a stored option alone does not alter what is already
 * built.
 */
#include "game/BenchmarkMode.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/config/SystemConfig.h"
#include "app/config/TrackInfo.h"
#include "app/modes/StateManager.h"
#include "app/startup/CommandLineOptions.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/scene/PolySoup.h"
#include "core/scene/SegmentedCurve.h"
#include "core/system/Log.h"
#include "game/Game.h"
#include "game/StateBenchmarkTesting.h"
#include "media/sound/SoundRenderer.h"
#include "modestates/LoadingModeBase.h"
#include "net/records/PlayerInfo.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/records/RecordAppearance.h"
#include "race/resources/TrackResource.h"
#include "render/Renderer.h"
#include "scene/billboards/LensflareNode.h"
#include "render/textures/TextureManager.h"
#include "skier/avatar/Avatar.h"

#include <cstdio>
#include <cstdlib>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(BenchmarkMode, "BenchmarkMode", RaceLiveMode);

namespace {

constexpr int32_t kTextureWaitStepMilliseconds = 100;

// A line of the run's result, in the log and on the console.
void ReportBenchmarkLine(const char* text)
{
    LogInfo("%s", text);
    std::printf("%s\n", text);
    // Standard output is block-buffered when it goes to a pipe or file; without the flush a reader
    // would get the line late.
    std::fflush(stdout);
}

// Null when there is no application; each caller in this file tests for that.
SystemConfig* BenchmarkSystemConfig()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetSystemConfig() : nullptr;
}

} // namespace

// A required rate of zero or less selects the default. The outcome of the race's Init is kept in
// mReady, as a constructor cannot return it.
BenchmarkMode::BenchmarkMode(int32_t requiredFps, int32_t trackId, int32_t weatherId)
    : mRequiredFps(requiredFps > 0 ? requiredFps : DEFAULT_REQUIRED_FPS), mMeasureSeconds(MEASURE_SECONDS),
      mLevels(*this), mReady(false)
{
    String seconds;
    System* system = GetSystem();
    CommandLineOptions* options = system != nullptr ? system->GetOptions() : nullptr;
    if (options != nullptr && options->GetString("benchmarkseconds", seconds) != 0) {
        mMeasureSeconds = ParseMeasureSeconds(seconds.GetText());
        LogInfo("BenchmarkMode: measuring each level for %.3f s", mMeasureSeconds);
    }
    Application* application = GetSystemApplication();
    // The screen is created before the race is initialized; Draw later asks for it by the same
    // name.
    if (auto* loading = application != nullptr ? dynamic_cast<LoadingModeBase*>(application->GetLoadingMode())
                                               : nullptr)
        loading->CreateLoadingScreen("benchmark_screen");
    mReady = RaceLiveMode::Init(trackId, weatherId, 0, 0);
}

BenchmarkMode::~BenchmarkMode() = default;

// Accepts a text only if the whole of it is a number within the range. MEASURE_SECONDS is both the
// default and the upper limit, so the option can only shorten a measurement.
double BenchmarkMode::ParseMeasureSeconds(const char* text)
{
    if (text == nullptr || *text == '\0')
        return MEASURE_SECONDS;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // With "5s" strtod stops at the s, so *end is not zero and the text is refused. The
    // comparisons are negated because strtod also reads "nan", for which every ordered comparison
    // is false; written as value < MIN it would pass.
    if (end == text || *end != '\0' || !(value >= MIN_MEASURE_SECONDS) || !(value <= MEASURE_SECONDS)) {
        LogWarning("BenchmarkMode: measuring time '%s' is no number of seconds from %.2f to %.0f, using %.0f", text,
                   MIN_MEASURE_SECONDS, MEASURE_SECONDS, MEASURE_SECONDS);
        return MEASURE_SECONDS;
    }
    return value;
}

void BenchmarkMode::Initialize()
{
    RaceLiveMode::Initialize();
    // TestLevel looks this state up by its type; without the registration a level would be applied
    // but not measured.
    RegisterState(new StateBenchmarkTesting());
}

StateBenchmarkTesting* BenchmarkMode::GetStateBenchmarkTesting()
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? dynamic_cast<StateBenchmarkTesting*>(manager->FindState(StateBenchmarkTesting::TYPE))
                              : nullptr;
}

// Changes the option in the configuration only; Finish is the one place here that calls Save.
void BenchmarkMode::SetOption(const char* name, int32_t value)
{
    if (SystemConfig* config = BenchmarkSystemConfig())
        config->SetSelectedOptionInt(name, value);
}

void BenchmarkMode::TakeGraphicSettings(const BenchmarkLevels::Row& row)
{
    if (auto* game = dynamic_cast<Game*>(GetSystemApplication()))
        game->SetGraphicSettings(row.viewDistance, row.ghost != 0, row.shadow, row.scenery, row.particles,
                                 row.lockableGeometry != 0);
}

void BenchmarkMode::SetupScene()
{
    // The first row goes into the options before the base class sets up the scene, so that what is
    // built from them already fits level 0.
    const BenchmarkLevels::Row& first = BenchmarkLevels::GetRow(0);
    SetOption("viewdist", first.viewDistance);
    SetOption("shadow", first.shadow);
    SetOption("scenery", first.scenery);
    SetOption("particles", first.particles);
    TakeGraphicSettings(first);
    // The benchmark is silent.
    System* system = GetSystem();
    if (auto* sound = system != nullptr ? dynamic_cast<SoundRenderer*>(system->GetSoundRenderer()) : nullptr)
        sound->SetGlobalVolume(0.0f);
    RaceLiveMode::SetupScene();
}

// Builds right, up and forward axes as columns, with the right axis kept level. The direction (0,
// -0.6, 0.8) gives right (1, 0, 0) and up (0, 0.8, 0.6), so a racer tilts with the slope. The
// direction must be neither zero nor vertical, since its cross product with (0, 1, 0) would then
// have no length to normalize.
Matrix3f BenchmarkMode::MakeBenchmarkOrientation(const Vector3f& direction)
{
    Vector3f d = direction;
    d.Normalize();
    Vector3f r = Vector3f(0.0f, 1.0f, 0.0f).Cross(d);
    r.Normalize();
    Vector3f u = d.Cross(r);
    u.Normalize();
    return Matrix3f::FromColumns(r, u, d);
}

// The order matters: the place must be known before racers are put there, and the racers must
// exist before ApplyShadow can reach them.
void BenchmarkMode::Start()
{
    InitCameras();
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    TrackInfo info;
    // The track's definition also holds attributes that the strict reading
    // does not know ("dir"): it answers false then, but has read every value.
    // Only a track it did not find at all leaves the position unknown.
    if (config != nullptr && !config->GetTrackInfo(GetTrackNameText(), info) && info.name == GetTrackNameText())
        LogInfo("BenchmarkMode: track '%s' has attributes beside its positions", GetTrackNameText().GetText());
    if (info.name != GetTrackNameText())
        LogError("BenchmarkMode: track '%s' has no definition, measuring at its start", GetTrackNameText().GetText());
    Vector3f direction(0.0f, 0.0f, 1.0f);
    if (SegmentedCurvef* curve = GetTrackCurve()) {
        mPosition = curve->GetPosition(info.benchmarkPosition);
        // The tangent is asked for by curve parameter, unlike the position, hence the conversion.
        // Without a curve the direction stays along z.
        curve->GetTangent(curve->GetParameterAt(info.benchmarkPosition), direction);
    }
    TrackResource* track = GetTrackResource();
    if (HeightMapPolySoupP2* terrain = track != nullptr ? track->GetTrackTerrain() : nullptr) {
        Vector3f normal;
        int32_t surface = 0;
        // Only the height is taken from the terrain; x and z stay on the track curve.
        mPosition.y = terrain->GetHeight(mPosition, normal, surface, true);
    }
    mOrientation = MakeBenchmarkOrientation(direction);

    Ptr<Object> look = RecordAppearance::NewAppearanceSettings();
    // Two racers, the second being the ghost that RemoveGhost takes away at a lower cost level.
    for (int32_t i = 0; i < 2; ++i) {
        Ptr<PlayerInfo> player = new PlayerInfo();
        player->SetNick(L"benchmark");
        CreatePlayerSkier(player.Get(), look.Get(), 0, 0);
    }
    const BenchmarkLevels::Row& first = BenchmarkLevels::GetRow(0);
    SetViewDistance(first.viewDistance);
    ApplyShadow(first);
    RebuildScenery(first);
    // Comes after all the setup above, so that textures requested by it do not load during the
    // first measurement.
    WaitForTextures();
    TestLevel(0);
}

// Blocks the calling thread until the textures are there or the time limit is reached; it returns
// without sleeping if they are already loaded.
void BenchmarkMode::WaitForTextures()
{
    Application* application = GetSystemApplication();
    Renderer* renderer = application != nullptr ? application->GetRenderer() : nullptr;
    TextureManager* textures = renderer != nullptr ? renderer->GetTextureManager() : nullptr;
    System* system = GetSystem();
    if (textures == nullptr || system == nullptr)
        return;
    double waited = 0.0;
    while (!textures->AreAllTexturesLoaded()) {
        // A texture that never arrives must not stop the measurement for ever.
        if (waited >= TEXTURE_WAIT_SECONDS) {
            LogWarning("BenchmarkMode: textures still loading after %.0f s, measuring anyway", TEXTURE_WAIT_SECONDS);
            return;
        }
        system->Sleep(kTextureWaitStepMilliseconds);
        // Adds up the requested sleeps, not clock time: ten steps of 100 ms count as one second,
        // however long they really took.
        waited += kTextureWaitStepMilliseconds / 1000.0;
    }
}

void BenchmarkMode::PlaceRacers()
{
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        // Each further racer stands one unit on in x and z, so they do not overlap: racer 0 is at
        // the position itself, racer 1 at an offset of (1, 0, 1).
        if (Avatar* racer = GetAvatar(i))
            racer->SetPose(mOrientation, mPosition + Vector3f(static_cast<float>(i), 0.0f, static_cast<float>(i)));
    }
}

void BenchmarkMode::TestLevel(int32_t level)
{
    char line[64];
    std::snprintf(line, sizeof(line), "BenchmarkMode: testing level %d", level);
    ReportBenchmarkLine(line);
    PlaceRacers();
    mLevels.ApplyLevel();
    // The focus is set after the level is applied, because RemoveGhost replaces the avatars and an
    // earlier focus would refer to a removed one.
    if (GetAvatarQuantity() > 0)
        SetFocusAvatar(GetAvatar(0));
    RestoreCameraChoice();
    StateBenchmarkTesting* testing = GetStateBenchmarkTesting();
    if (testing == nullptr)
        return;
    // From the second level on the state may already be active; it is then restarted directly
    // instead of being entered again.
    if (IsActiveState(testing))
        testing->StartLevel();
    else
        ChangeState(testing);
}

void BenchmarkMode::OnMeasured(double fps) { mLevels.OnMeasured(fps, mRequiredFps); }

// Call this before RebuildScenery, which uses the view distance in force and not the one in its
// row.
void BenchmarkMode::SetViewDistance(int32_t viewDistance)
{
    SetOption("viewdist", viewDistance);
    SetupWorld(static_cast<float>(viewDistance));
}

// The option alone would not reach racers that already exist, so each of them is told as well.
void BenchmarkMode::ApplyShadow(const BenchmarkLevels::Row& row)
{
    SetOption("shadow", row.shadow);
    for (int32_t i = 0; i < GetAvatarQuantity(); ++i) {
        if (Avatar* racer = GetAvatar(i))
            racer->SetShadowLevel(row.shadow);
    }
}

void BenchmarkMode::RebuildScenery(const BenchmarkLevels::Row& row)
{
    SetOption("scenery", row.scenery);
    SetOption("particles", row.particles);
    RebuildEcoSystems(row.scenery, GetViewDistance());
}

void BenchmarkMode::RemoveGhost()
{
    // The race removes its racers together: the first one comes back alone.
    RemoveAvatars();
    Ptr<PlayerInfo> player = new PlayerInfo();
    player->SetNick(L"benchmark");
    Ptr<Object> look = RecordAppearance::NewAppearanceSettings();
    CreatePlayerSkier(player.Get(), look.Get(), 0, 0);
    // The new skier has not been given the current level's shadow setting, so it is applied again.
    ApplyShadow(BenchmarkLevels::GetRow(mLevels.GetLevel()));
}

bool BenchmarkMode::AreShadersOn()
{
    SystemConfig* config = BenchmarkSystemConfig();
    return config != nullptr && config->GetSelectedOptionInt("shaders") > 0;
}

// The option must change between the two calls, so that unbinding still sees the old value and
// binding the new one.
void BenchmarkMode::DisableShaders()
{
    // What was bound with shaders is bound again without them.
    UnbindScene();
    SetOption("shaders", 0);
    BindScene();
}

void BenchmarkMode::Finish(const BenchmarkLevels::Row& row, int32_t level)
{
    // The row's ghost and lockable-geometry flags hold for the rest of the
    // run; the other values are stored as options as well.
    TakeGraphicSettings(row);
    if (SystemConfig* config = BenchmarkSystemConfig()) {
        const int32_t shaders = config->GetSelectedOptionInt("shaders");
        config->SetSelectedOptionInt("scenery", row.scenery);
        config->SetSelectedOptionInt("particles", row.particles);
        config->SetSelectedOptionInt("shadow", row.shadow);
        config->SetSelectedOptionInt("viewdist", row.viewDistance);
        // A negative value is stored as 0, so -1 becomes 0 while 1 stays 1.
        config->SetSelectedOptionInt("shaders", shaders < 0 ? 0 : shaders);
        if (!config->Save())
            LogError("BenchmarkMode: the options could not be saved");
    }
    // Runs even when saving failed or there was no configuration, and before the program is told
    // to quit.
    if (mOnOptionsStored)
        mOnOptionsStored();
    char line[64];
    std::snprintf(line, sizeof(line), "benchmarkmode finished level:%d", level);
    ReportBenchmarkLine(line);
    if (System* system = GetSystem())
        system->Quit();
}

// The benchmark screen is drawn after the race, and therefore on top of it.
void BenchmarkMode::Draw()
{
    RaceLiveMode::Draw();
    Application* application = GetSystemApplication();
    if (auto* loading = application != nullptr ? dynamic_cast<LoadingModeBase*>(application->GetLoadingMode())
                                               : nullptr)
        loading->DrawScreen("benchmark_screen");
}

} // namespace Ro3
