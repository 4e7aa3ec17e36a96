#include "race/mode/RaceSkier.h"

#include "app/application/Application.h"
#include "app/config/SystemConfig.h"
#include "app/system/System.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/settings/GameProfile.h"
#include "core/system/Log.h"
#include "race/events/RaceEvents.h"
#include "race/mode/RaceMode.h"
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "race/resources/MaterialP.h"
#include "race/resources/TrackResource.h"
#include "scene/Node.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "skier/skier/Skier.h"

#include <climits>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceSkier, "RaceSkier", Avatar);

namespace {

// The race's part of a skier's history entry: the followed racer's last jump,
// which a rewind brings back with the skier.
class JumpSnapshot : public Object {
public:
    explicit JumpSnapshot(const RaceMode::JumpInfo& jump) : info(jump) {}
    RaceMode::JumpInfo info;
};

} // namespace

RaceSkier::RaceSkier(RaceMode* raceMode, Object* playerInfo, Object* appearanceSettings, int32_t credit,
                     int32_t bestFinishTimeBefore)
    : Avatar(raceMode), mClock(0.0), mFadeFactor(1.0f), mVolume(1.0f)
{
    mSkier = std::make_unique<Skier>(this, playerInfo, appearanceSettings, raceMode->GetTrackId(),
                                     raceMode->GetWeatherId(), raceMode->GetRaceType(), credit,
                                     bestFinishTimeBefore);
    mSkier->Setup(this);
}

RaceSkier::RaceSkier(RaceMode* raceMode, RaceData* record, bool noSimulation)
    : Avatar(raceMode), mClock(0.0), mFadeFactor(1.0f), mVolume(1.0f)
{
    mSkier = std::make_unique<Skier>(this, record, noSimulation);
    mSkier->Setup(this);
}

RaceSkier::~RaceSkier()
{
    if (mSkier)
        mSkier->ReleaseScene();
}

// ---- Avatar

void RaceSkier::ApplyKeyInput(int32_t key, bool pressed) { mSkier->ApplyKeyInput(key, pressed); }
void RaceSkier::StartPhysics() { mSkier->StartPhysics(); }

int32_t RaceSkier::GetStepsDue(double clock)
{
    const uint32_t due = mSkier->GetStepsDue(clock);
    return due > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int32_t>(due);
}

void RaceSkier::DoStep() { mSkier->DoStep(); }

void RaceSkier::UpdateFrame(double clock)
{
    mClock = clock;
    mSkier->UpdateFrame(clock);
}

void RaceSkier::SetFadeFactor(float fadeFactor)
{
    mFadeFactor = fadeFactor;
    mSkier->SetFadeFactor(fadeFactor);
}

void RaceSkier::SetVolume(float volume)
{
    mVolume = volume;
    mSkier->SetVolume(volume);
}

void RaceSkier::PauseSounds(bool paused) { mSkier->PauseSounds(paused); }
void RaceSkier::SetEasterEgg(bool on) { mSkier->SetEasterEgg(on); }
void RaceSkier::SetSkeletonBlendWeight(float weight) { mSkier->SetSkeletonBlendWeight(weight); }
void RaceSkier::SetShadowLevel(int32_t shadowLevel) { mSkier->SetShadowLevel(shadowLevel); }
void RaceSkier::UpdateModel(double clock) { mSkier->UpdateModel(clock); }
void RaceSkier::SetPose(const Matrix3f& orientation, const Vector3f& position) { mSkier->SetPose(orientation, position); }
int32_t RaceSkier::GetSpeedValue() { return mSkier->GetSpeedValue(); }
Vector3f RaceSkier::GetMotion() { return mSkier->GetMotion(); }
RigidBodyP2* RaceSkier::GetRootBody() { return mSkier->GetRootBody(); }
bool RaceSkier::IsPhysicsRunning() { return mSkier->IsPhysicsRunning(); }

int32_t RaceSkier::GetFrame()
{
    const uint32_t frame = mSkier->GetFrame();
    return frame > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int32_t>(frame);
}

double RaceSkier::GetPhysicsTime() { return mSkier->GetPhysicsTime(); }
bool RaceSkier::IsFallen() { return mSkier->IsFallen(); }
bool RaceSkier::IsAirborne() { return mSkier->IsAirborne(); }
Vector3f RaceSkier::GetPosition() { return mSkier->GetStoredPosition(); }
RaceData* RaceSkier::GetRaceData() { return mSkier->GetRaceData(); }
RaceData* RaceSkier::GetRecordedRaceData() { return mSkier->GetRecordedRaceData(); }

// ---- SkierRaceHost

TrackResource* RaceSkier::GetTrackResource() { return Mode()->GetTrackResource(); }
SkierResource* RaceSkier::GetSkierResource() { return Mode()->GetSkierResource(); }
Node* RaceSkier::GetRaceScene() { return Mode()->GetSceneRoot(); }

String RaceSkier::GetScenePath()
{
    return Mode()->GetSceneDirectory() + Mode()->GetTrackNameText();
}

const SegmentedCurvef* RaceSkier::GetTrackCurve() { return Mode()->GetTrackCurve(); }
int32_t RaceSkier::GetCheckpointCount() { return Mode()->GetCheckpointDistances().GetQuantity(); }

int32_t RaceSkier::GetCheckpointDistance(int32_t index)
{
    const Array<float>& distances = Mode()->GetCheckpointDistances();
    if (index < 0 || index >= distances.GetQuantity())
        return 0;
    return static_cast<int32_t>(distances[index]);
}

int32_t RaceSkier::GetFlagPairCount() { return Mode()->GetGateCount(); }

bool RaceSkier::GetFlagPosition(int32_t pair, int32_t side, Vector3f& position)
{
    const RaceMode::FlagPair* gate = Mode()->GetFlagPair(pair);
    if (gate == nullptr || side < 0 || side > 1)
        return false;
    const Ptr<Spatial>& flag = side == 0 ? gate->flagA : gate->flagB;
    if (!flag)
        return false;
    position = flag->GetWorld().GetTranslate();
    return true;
}

void RaceSkier::ReleaseDynamicNode(int32_t pair, int32_t side) { Mode()->ReleaseDynamicNode(pair, side == 0); }

Node* RaceSkier::GetFlagNode(int32_t pair, int32_t side)
{
    const RaceMode::FlagPair* gate = Mode()->GetFlagPair(pair);
    if (gate == nullptr || side < 0 || side > 1)
        return nullptr;
    Spatial* flag = side == 0 ? gate->flagA.Get() : gate->flagB.Get();
    return flag != nullptr && flag->IsDerived(Node::TYPE) ? static_cast<Node*>(flag) : nullptr;
}

void RaceSkier::UseDynamicNode(int32_t pair, int32_t side, Spatial* node)
{
    // Only a gate of the race: the mode would put another index on its nearest gate.
    if (Mode()->GetFlagPair(pair) != nullptr && (side == 0 || side == 1))
        Mode()->UseDynamicNode(pair, side == 0, node);
}

Renderer* RaceSkier::GetRenderer()
{
    System* system = GetSystem();
    return system != nullptr ? system->GetRenderer() : nullptr;
}

// The race mode keeps metres; the skier asks for millimetres.
int32_t RaceSkier::GetStartPosition() { return static_cast<int32_t>(Mode()->GetStartPosition() * 1000.0f); }
int32_t RaceSkier::GetRaceType() { return Mode()->GetRaceType(); }
bool RaceSkier::HasRacingLines() { return Mode()->IsReplay(); }
bool RaceSkier::IsDeveloperMode() { return Application::IsDeveloperMode(); }
double RaceSkier::GetRaceClock() { return Mode()->GetRaceClock(); }
bool RaceSkier::IsAnyAvatarFallen() { return Mode()->AnyAvatarQuery(); }
int32_t RaceSkier::GetSplitTimeDistance() { return Mode()->GetSplitTimeDistance(); }
int32_t RaceSkier::GetConfiguredTrackId(const String& trackName) { return Mode()->GetConfiguredTrackId(trackName); }

Ptr<Object> RaceSkier::CreateHistorySnapshot() { return Ptr<Object>(new JumpSnapshot(Mode()->GetJumpInfo())); }

void RaceSkier::RestoreHistorySnapshot(Object* snapshot)
{
    if (auto* jump = dynamic_cast<JumpSnapshot*>(snapshot))
        Mode()->RestoreJumpInfo(&jump->info);
}

void RaceSkier::QueueRaceStopped(Skier*, RaceData* raceData) { Mode()->QueueEvent(new RaceStoppedEvent(this, raceData)); }
void RaceSkier::QueueCheckpoint(Skier*, int32_t index) { Mode()->QueueEvent(new RaceCheckpointEvent(this, index)); }

void RaceSkier::QueuePreCheckpoint(Skier*, int32_t index, int32_t predictedMilliseconds)
{
    Mode()->QueueEvent(new RacePreCheckpointEvent(this, index, predictedMilliseconds));
}

void RaceSkier::QueueJump(Skier*, bool landed, float length)
{
    Mode()->QueueEvent(new RaceJumpEvent(this, landed ? 1 : 0, length));
}

int32_t RaceSkier::GetParticleLevel() { return Mode()->GetParticleLevel(); }
bool RaceSkier::IsDrawn() { return Mode()->IsDrawn(); }
float RaceSkier::GetAvatarVolume() { return Mode()->GetAvatarVolume(); }
int32_t RaceSkier::GetWeatherId() { return Mode()->GetWeatherId(); }

int32_t RaceSkier::GetShadowLevel()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    SystemConfig* config = application != nullptr ? application->GetSystemConfig() : nullptr;
    const int32_t level = config != nullptr ? config->GetSelectedOptionIntOrNone("shadow") : -1;
    return level == -1 ? 1 : level;
}

ColorRGBA RaceSkier::GetNextRacingLineColor()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    auto* profile = dynamic_cast<GameProfile*>(application != nullptr ? application->GetActiveProfile() : nullptr);
    ColorRGBA color = profile != nullptr ? profile->GetNextRacingLineColor() : ColorRGBA(1.0f, 0.2f, 0.2f, 1.0f);
    color.a = 0.5f;
    return color;
}

// The application's achievement manager counts the achievement; without one
// (a harness without the game) it is only reported.
void RaceSkier::TriggerAchievement(int32_t id)
{
    LogInfo("RaceSkier: achievement %d reached", id);
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    if (auto* achievements =
            dynamic_cast<AchievementManager*>(application != nullptr ? application->GetAchievementManager() : nullptr))
        achievements->TriggerAchievement(id);
}

} // namespace Ro3
