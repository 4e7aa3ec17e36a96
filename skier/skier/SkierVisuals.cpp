// Skier: the visible side of the racer. The model (a SkierModel) hangs below
// the race scene's "skier" node and follows the physics skeleton's bones each
// drawn frame; the old skeleton keeps the pose of the last physics step, under
// which the trails find their contact points after every step.
#include "skier/skier/Skier.h"

#include "physics/skier/StepListenerGroupP2.h"

#include "app/system/System.h"
#include "core/system/Log.h"
#include "media/sound/SoundRenderer.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RayQueryP2.h"
#include "physics/skier/StepListenerGroupP2.h"
#include "physics/debug/PhysicsDebugViewP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkierControllerP2.h"
#include "profile/settings/SkierAppearance.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
// What the track resource holds, complete for its handles.
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/MaterialP.h"
#include "scene/animation/MixerController.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"
#include "skier/frame/SkierSnowSystems.h"
#include "skier/model/SkierModel.h"
#include "skier/model/TerrainShadowGround.h"
#include "skier/skier/SkierRaceHost.h"
#include "skier/trails/RacingLines.h"
#include "skier/trails/SkierTracks.h"

#include <cmath>

namespace Ro3 {

namespace {

// The node a skier's model hangs below: the scene's "skier" node, else the root.
Node* SkierParentNode(Node* scene)
{
    if (scene == nullptr)
        return nullptr;
    Spatial* found = scene->GetChildByName(String("skier"));
    if (found != nullptr && found->IsDerived(Node::TYPE))
        return static_cast<Node*>(found);
    return scene;
}

// The world position of a named node below the tree.
bool SkierNodePosition(Spatial* tree, const char* name, Vector3f& position)
{
    if (tree == nullptr)
        return false;
    Object* found = tree->GetObjectByName(String(name));
    if (found == nullptr || !found->IsDerived(Spatial::TYPE))
        return false;
    position = static_cast<Spatial*>(found)->GetWorld().GetTranslate();
    return true;
}

// The source's world pose written into the target by child index: worlds
// directly (the old skeleton, read but not drawn), or as locals under the
// target's parent (the drawn skeleton, whose update makes the worlds again).
// The physics leaves its result in the animated skeleton's worlds. With a
// pose before it, each bone is blended: weight 1 is the source's pose, 0 the
// one before.
void CopySkierWorldPose(Spatial* source, Spatial* target, bool asLocal, const Transform* parentWorld,
                        Spatial* before = nullptr, float weight = 1.0f)
{
    if (source == nullptr || target == nullptr)
        return;
    Transform world = source->GetWorld();
    if (before != nullptr && weight < 1.0f) {
        const Transform& from = before->GetWorld();
        world.SetTranslate(world.GetTranslate() * weight + from.GetTranslate() * (1.0f - weight));
        world.SetRotate(SkierModel::BlendRotation(from.GetMatrix(), world.GetMatrix(), weight));
    }
    if (!asLocal) {
        target->GetWorld() = world;
    } else if (parentWorld == nullptr) {
        target->GetLocal().SetRotate(world.GetMatrix());
        target->GetLocal().SetTranslate(world.GetTranslate());
    } else {
        const Matrix3f parentTranspose = parentWorld->GetMatrix().Transpose();
        target->GetLocal().SetRotate(parentTranspose * world.GetMatrix());
        target->GetLocal().SetTranslate(parentTranspose * (world.GetTranslate() - parentWorld->GetTranslate()));
    }
    // A bone's mixer poses it from its own values at every update: they take the pose too.
    if (asLocal) {
        for (int32_t i = 0; i < target->GetControllerQuantity(); ++i) {
            if (auto* mixer = dynamic_cast<MixerController*>(target->GetController(i))) {
                mixer->SetTranslation(target->GetLocal().GetTranslate());
                mixer->SetRotation(target->GetLocal().GetMatrix());
            }
        }
    }
    if (!source->IsDerived(Node::TYPE) || !target->IsDerived(Node::TYPE))
        return;
    auto* from = static_cast<Node*>(source);
    auto* to = static_cast<Node*>(target);
    auto* earlier = before != nullptr && before->IsDerived(Node::TYPE) ? static_cast<Node*>(before) : nullptr;
    const int32_t count = from->GetQuantity() < to->GetQuantity() ? from->GetQuantity() : to->GetQuantity();
    for (int32_t i = 0; i < count; ++i) {
        Spatial* a = from->GetChild(i);
        Spatial* b = to->GetChild(i);
        Spatial* c = earlier != nullptr && i < earlier->GetQuantity() ? earlier->GetChild(i) : nullptr;
        if (c != nullptr && !c->IsDerived(Bone::TYPE))
            c = nullptr;
        if (a != nullptr && b != nullptr && a->IsDerived(Bone::TYPE) && b->IsDerived(Bone::TYPE))
            CopySkierWorldPose(a, b, asLocal, &world, c, weight);
    }
}

} // namespace

void Skier::CreateModel()
{
    mModel = nullptr;
    SkierResource* resource = mHost != nullptr ? mHost->GetSkierResource() : nullptr;
    if (resource == nullptr || resource->GetSkierScene() == nullptr)
        return;
    LogDebugTo(Log(), "creating skier appearance");
    auto* appearance = mOwnRace ? dynamic_cast<SkierAppearance*>(mOwnRace->GetSkierAppearance()) : nullptr;
    const SkierNodes* nodes = SkierNodes::Get();
    const AvatarDefinitions definitions = nodes != nullptr ? nodes->GetDefinitions() : AvatarDefinitions();
    Ptr<SkierModel> model(new SkierModel(appearance, ColorRGBA(0.85f, 0.85f, 0.9f, 1.0f), resource, definitions));
    if (!model->IsBuilt())
        return;
    if (mTrack != nullptr && mTrack->GetTrackAndOffroadTerrain() != nullptr && !mShadowGround)
        mShadowGround = new TerrainShadowGround(mTrack->GetTrackAndOffroadTerrain());
    const int32_t level = mHost->GetShadowLevel();
    mShadowLevel = level;
    model->CreateNode(nullptr, level >= 1, mTrack != nullptr ? mTrack->GetShadowColor() : ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f),
                      mShadowGround.Get());
    model->SetName(String("skiermodel"));
    mModel = model;
    LightShadow();
}

void Skier::CreateTrails()
{
    SkierResource* resource = mHost != nullptr ? mHost->GetSkierResource() : nullptr;
    if (!mSimulated || resource == nullptr || mTrack == nullptr)
        return;
    // A race nobody sees needs no trails.
    if (!mDrawn)
        return;
    const RayQueryP2* ground = mTrack->GetTrackAndOffroadTerrain();
    mWeatherId = mOwnRace ? mOwnRace->GetWeatherId() : 0;
    mTracks = new SkierTracks(resource->GetSkiTracksMesh(), this, &mWeatherId, mTrack->GetFeatureMap(), ground);
    if (mReplay && mHost->HasRacingLines())
        mRacingLines = new RacingLines(this, resource->GetRacingLinesMesh(), mHost->GetNextRacingLineColor(), ground);
}

void Skier::AttachModel()
{
    if (!mModel)
        return;
    if (Node* parent = SkierParentNode(mHost != nullptr ? mHost->GetRaceScene() : nullptr)) {
        parent->AttachChild(mModel.Get());
        mModelDetached = false;
    }
}

void Skier::DetachModel()
{
    if (mModel && mModel->GetParent() != nullptr)
        mModel->DetachFromParent();
}

void Skier::AttachToScene()
{
    if (!mModel)
        return;
    if (!mModelDetached) {
        DetachModel();
        if (Node* sounds = mModel->GetSounds())
            sounds->SetForceCull(true);
        mSounds.SetGroupVolume(0.0f);
        mModelDetached = true;
    } else {
        AttachModel();
        if (Node* sounds = mModel->GetSounds())
            sounds->SetForceCull(false);
        mSounds.SetGroupVolume(1.0f);
        mModelDetached = false;
    }
}

void Skier::SetShadowLevel(int32_t shadowLevel)
{
    if (!mModel)
        return;
    mShadowLevel = shadowLevel;
    if (shadowLevel < 1) {
        mModel->ReleaseShadow();
        return;
    }
    if (mModel->GetShadow() == nullptr) {
        mModel->CreateNode(nullptr, true, mTrack != nullptr ? mTrack->GetShadowColor() : ColorRGBA(0.5f, 0.5f, 0.5f, 0.5f),
                           mShadowGround.Get());
        LightShadow();
    }
}

// The model is made without a light of its own (the race's lights reach it in
// the scene), but a shadow without a light is never cast: the shadow gets the
// sun's direction, as the race's sun has it.
void Skier::LightShadow()
{
    SkierShadow* shadow = mModel ? mModel->GetShadow() : nullptr;
    if (shadow == nullptr)
        return;
    if (!mShadowLight) {
        mShadowLight = new Light(Light::LT_DIRECTIONAL);
        mShadowLight->SetName(String("skiershadowlight"));
        mShadowLight->SetDirection(TrackResource::GetDefaultSunDirection());
    }
    shadow->SetLight(mShadowLight.Get());
}

void Skier::CopyToOldSkeleton()
{
    if (!mDrawn || !mModel || !mAnimatedNode || mModel->GetOldSkeleton() == nullptr)
        return;
    CopySkierWorldPose(mAnimatedNode.Get(), mModel->GetOldSkeleton(), false, nullptr);
}

void Skier::UpdateModelBones(double clock)
{
    if (!mModel || !mAnimatedNode || mModel->GetSkinnedSkeleton() == nullptr)
        return;
    // The drawn skeleton shows the physics' pose; its own mixer must not
    // animate it over that.
    mModel->GetSkinnedSkeleton()->SetMixerEnabled(false);
    // Between two steps the drawn pose lies between the pose before the last
    // step and the one after it, as far as the render clock has come, so the
    // skier moves smoothly whatever the frame rate.
    Spatial* before = nullptr;
    float weight = 1.0f;
    if (mDrawn && mPhysicsRunning && mWorld && mModel->GetOldSkeleton() != nullptr) {
        weight = SkierFrameRules::GetBlendWeight(GetRaceTime(), clock - mWorld->GetStartTime(),
                                                 static_cast<double>(mWorld->GetStep()));
        before = mModel->GetOldSkeleton();
    }
    mFrame.blendWeight = weight;
    Spatial* drawn = mModel->GetSkinnedSkeleton();
    CopySkierWorldPose(mAnimatedNode.Get(), drawn, true, nullptr, before, weight);
    if (mFrame.groundDrop > 0.0f) {
        // The whole drawn skeleton hangs below its top: lowering the top
        // lowers the skier, its skis and poles, and the shadow cast from them.
        drawn->GetLocal().SetTranslate(drawn->GetLocal().GetTranslate() - Vector3f(0.0f, mFrame.groundDrop, 0.0f));
        for (int32_t i = 0; i < drawn->GetControllerQuantity(); ++i)
            if (auto* mixer = dynamic_cast<MixerController*>(drawn->GetController(i)))
                mixer->SetTranslation(drawn->GetLocal().GetTranslate());
    }
}

// Past the finish the body runs out along the finish curve at the course's
// own height above its terrain; where that terrain ends the body keeps its
// height while the snow of the run-out falls away below it, and the skier
// would be drawn standing in the air above its shadow. The drawn skier is
// lowered until its lower foot is as high above the snow as a foot on skis
// rides; only the drawing moves: the run, its record and replays stay.
float Skier::GetRunOutGroundDrop()
{
    if (!mCrossedFinish || mTrack == nullptr || IsFallen())
        return 0.0f;
    const RayQueryP2* terrain = mTrack->GetTrackAndOffroadTerrain();
    if (terrain == nullptr)
        return 0.0f;
    bool found = false;
    float lowest = 0.0f;
    for (const SkeletonBoneP2* foot : {mBones[14], mBones[15]}) {
        if (foot == nullptr || foot->mBody == nullptr)
            continue;
        const Vector3f& at = foot->mBody->mPosition;
        RayHitP2 hit{};
        if (!terrain->CastRay(hit, at + Vector3f(0.0f, 2.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f), 50.0f, -1) ||
            !std::isfinite(hit.point.y))
            continue;
        const float above = at.y - hit.point.y - kFootBodyHeight;
        lowest = found ? std::min(lowest, above) : above;
        found = true;
    }
    return found && lowest > 0.0f ? lowest : 0.0f;
}

// The drawn skis and poles hang on the bones the physics builds for the feet
// and the hands: each such bone gets the piece hanging below the drawn bone of
// its name as its own node. When the skier loses the piece, the physics takes
// that node off the drawn skeleton, hangs it below the model's display node
// (so it keeps the skier's fade and light) and carries it on the piece's
// loose body; when the piece is regained it goes back below its bone.
void Skier::BindEquipmentNodes()
{
    if (!mModel || mModel->GetSkinnedSkeleton() == nullptr)
        return;
    Node* pieces[4] = {mModel->GetSki(false), mModel->GetSki(true), mModel->GetPole(false), mModel->GetPole(true)};
    for (SkeletonBoneP2* bone : mBones) {
        if (bone == nullptr || !bone->mSourceBone)
            continue;
        for (Node* piece : pieces) {
            Node* holder = piece != nullptr ? piece->GetParent() : nullptr;
            if (holder == nullptr || holder->GetName() != bone->mSourceBone->GetName())
                continue;
            bone->mOwnNode = piece;
            bone->mOwnParent = holder;
        }
    }
    // The lost pieces' poses are taken against their bodies from here on.
    mModel->GetSkinnedSkeleton()->UpdateGS(0.0, true);
}

// Where the controller hangs a lost ski or pole: the drawn model's display
// node, or the physics' own node for a skier without a model.
Node* Skier::GetLostEquipmentNode() const
{
    if (mModel && mModel->GetDisplayNode() != nullptr)
        return mModel->GetDisplayNode();
    return mModelNode.Get();
}

void Skier::SetSkeletonBlendWeight(float weight)
{
    if (!mPhysicsRunning && mController != nullptr)
        mController->SetBlendWeight(weight);
}

void Skier::UpdateStartSequence(double clock)
{
    if (mPhysicsRunning || mController == nullptr || mSkeleton == nullptr || !mWorld || !mAnimatedNode)
        return;
    if (!mStartAnimationBegun) {
        mStartAnimationBegun = true;
        mController->PlayStartAnimation(static_cast<float>(clock));
        mStartAnimationTime = clock;
    }
    if (mEasterEgg) {
        if (!mEasterEggBegun) {
            mController->PlayEasterEggAnimation(static_cast<float>(clock));
            mEasterEggTime = static_cast<float>(clock);
            mEasterEggBegun = true;
        } else {
            const double weight = (clock - static_cast<double>(mEasterEggTime)) * 2.0;
            mController->SetBlendWeight(static_cast<float>(weight < 1.0 ? weight : 1.0));
        }
    }
    const double end = mEasterEgg ? static_cast<double>(mEasterEggTime) + kEasterEggSeconds
                                  : mStartAnimationTime + kStartAnimationSeconds;
    if (!(clock < end))
        return;
    // The skeleton reads the clips' pose at the clock, as a step would, and
    // its bodies take it. The world has not stepped yet: its start time is
    // only the clock the mixer reads, and the start sets it anew. The main
    // body does not feel the skeleton, so the run that follows is the same
    // whatever frames the start house was drawn in.
    mWorld->SetStartTime(clock);
    mSkeleton->BeginStep();
    mController->ApplyAnimatedPose();
}

// ---- The drawn frame

void Skier::UpdateFrame(double clock)
{
    mCurrentClock = clock;
    if (!mSimulated)
        return;
    FeatureMap* shadowMap = mTrack != nullptr ? mTrack->GetShadowMap() : nullptr;
    const int32_t weather = mHost != nullptr ? mHost->GetWeatherId() : 0;
    const float light = shadowMap != nullptr && mMainBody != nullptr
                            ? static_cast<float>(shadowMap->GetFeature(mMainBody->mPosition, true, 0))
                            : 0.0f;
    mFrame.brightness = SkierFrameRules::GetBrightness(shadowMap != nullptr, weather, light);
    SyncDebugView();
    if (mDebugView && mMainBody != nullptr) {
        mDebugView->mFocusPoint = mMainBody->mPosition;
        mDebugView->Rebuild();
    }
    UpdateStartSequence(clock);
    if (!mModel)
        return;
    mModel->SetBrightness(mFrame.brightness);
    // The moving flags' meshes follow their bodies.
    if (mFlagGroup)
        mFlagGroup->UpdateAll(clock);
    mFrame.groundDrop = GetRunOutGroundDrop();
    UpdateModelBones(clock);
    PlaceShadow();
    UpdateSpray();
    UpdateSounds();
}

// Each shadow group is laid on the ground under the node of its group. A
// skier on its skis casts every group from just below its main body; a fallen
// skier's main body stays where the fall began while the skeleton tumbles on
// and lost skis and poles slide away, so then each group is cast from the body
// that carries its shapes: the body from the root, each ski from its foot,
// each pole from its own body. That needs all five groups; with fewer the
// groups are not known by their index and stay where they were.
void Skier::PlaceShadow()
{
    SkierShadow* shadow = mModel ? mModel->GetShadow() : nullptr;
    if (shadow == nullptr || mMainBody == nullptr)
        return;
    const int32_t groups = shadow->GetMeshGroups().GetQuantity();
    if (!IsFallen()) {
        const Vector3f below = mMainBody->mPosition - mMainBody->mOrientation.GetColumn(1) * 0.1f -
                               Vector3f(0.0f, mFrame.groundDrop, 0.0f);
        for (int32_t group = 0; group < groups; ++group)
            shadow->PlaceGroup(group, below);
        return;
    }
    if (groups < SkierShadow::GROUP_COUNT)
        return;
    // Root, right foot, left foot, right pole, left pole.
    const RigidBodyP2* carriers[SkierShadow::GROUP_COUNT] = {
        mRootBody, mBones[14] != nullptr ? mBones[14]->mBody : nullptr,
        mBones[15] != nullptr ? mBones[15]->mBody : nullptr, mBones[12] != nullptr ? mBones[12]->mBody : nullptr,
        mBones[13] != nullptr ? mBones[13]->mBody : nullptr};
    for (int32_t group = 0; group < SkierShadow::GROUP_COUNT; ++group)
        if (carriers[group] != nullptr)
            shadow->PlaceGroup(group, carriers[group]->mPosition);
}

void Skier::SetFadeFactor(float fadeFactor)
{
    if (!mSimulated)
        return;
    if (mModel)
        mModel->SetAlpha(fadeFactor);
    mFadeFactor = fadeFactor;
    const float volume = fadeFactor * mProfileVolume;
    if (volume != mCurrentVolume)
        SetVolume(volume);
}

void Skier::SetVolume(float volume)
{
    mCurrentVolume = volume;
    if (mSimulated)
        UpdateSounds();
}

void Skier::UpdateSpray()
{
    const int32_t particles = mHost != nullptr ? mHost->GetParticleLevel() : 0;
    const SkiLines lines = GetSkiLines();
    const float a = lines.a;
    const float b = lines.b;
    // The sounds go by the same speed and ground contact, spray or not.
    mFrame.onGround = lines.onGround;
    const Vector3f& v = mVelocity;
    mFrame.speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Without particles the race makes no snow systems: the emitters are in
    // none, nothing they would throw is moved or drawn, and they are left as
    // they were last placed.
    if (particles == 0)
        return;
    mFrame.spray = SkierFrameRules::GetSpray(particles, mFadeFactor, mSurface, a, b, mFrame.speed, mFrame.onGround,
                                             mModelDetached);
    ApplySpray();
}

void Skier::SyncDebugView()
{
    if (!mDebugViewOn || !mWorld) {
        mDebugView.reset();
        return;
    }
    Node* scene = mHost != nullptr ? mHost->GetRaceScene() : nullptr;
    if (!mDebugView && scene != nullptr)
        mDebugView = std::make_unique<PhysicsDebugViewP2>(scene, mWorld.get());
}

// The four emitters, made once with the skier: snow of ski 1 and 2, then the
// heavier solid snow of ski 1 and 2. Each ski's emitter is a copy of ski 1's.
// What UpdateSpray sets every frame (line, direction, speed, rate, and for the
// snow lifetime, alpha and size) is only given a start here.
void Skier::CreateSpray()
{
    RemoveSpray();
    ReleaseSpray();
    if (!mSimulated || !mModel)
        return;
    const Vector3d lineStart(-1.0, 0.0, -1.0);
    const Vector3d lineEnd(-1.0, 0.0, 1.0);
    Ptr<LineEmitter> snow(new LineEmitter());
    snow->SetRemoveWhenExpired(false);
    snow->SetLine(lineStart, lineEnd, 0, true);
    snow->SetDirection(Vector3d(-1.0, 0.0, 0.0));
    snow->SetConeAngle(0.1);
    snow->SetRate(0.0);
    snow->SetRemainingDuration(0.0);
    snow->SetSpeedRange(0.0, 0.1);
    snow->SetMassRange(1.0, 1.2);
    snow->SetResistanceRange(0.15, 0.2);
    snow->SetLifetimeRange(0.5, 0.7);
    snow->SetBounceRange(0.0, 0.0);
    snow->SetSizeCurve(1.0f, 5.0f);
    snow->SetAlphaCurve(0.8f, 0.0f);
    Ptr<LineEmitter> solid(new LineEmitter());
    solid->SetRemoveWhenExpired(false);
    solid->SetLine(lineStart, lineEnd, 0, true);
    solid->SetDirection(Vector3d(-1.0, 0.0, 0.0));
    solid->SetConeAngle(0.05);
    solid->SetRemainingDuration(0.0);
    solid->SetMassRange(1.0, 1.5);
    solid->SetResistanceRange(0.01, 0.1);
    // Solid snow gets no lifetime from the frame: without one its particles
    // would never die.
    solid->SetLifetimeRange(0.8, 1.8);
    solid->SetBounceRange(0.5, 0.8);
    solid->SetSizeCurve(0.02f, 0.02f);
    solid->SetAlphaCurve(1.0f, 1.0f);
    mSprayEmitters[0] = snow;
    mSprayEmitters[1] = new LineEmitter();
    mSprayEmitters[1]->CopySettings(*snow);
    mSprayEmitters[2] = solid;
    mSprayEmitters[3] = new LineEmitter();
    mSprayEmitters[3]->CopySettings(*solid);
    mSkiNodes[0] = mModel->GetSki(false);
    mSkiNodes[1] = mModel->GetSki(true);
    mLateral[0] = 0.0f;
    mLateral[1] = 0.0f;
}

// Snow into the installed first snow system, solid snow into the second.
void Skier::AddSpray()
{
    SkierSnowSystems* systems = SkierSnowSystems::Get();
    if (systems == nullptr)
        return;
    for (int32_t i = 0; i < 4; ++i) {
        if (!mSprayEmitters[i])
            continue;
        const int32_t kind = i < 2 ? SkierSnowSystems::SNOW : SkierSnowSystems::SOLID_SNOW;
        if (!mSpraySystems[kind])
            mSpraySystems[kind] = systems->GetSnowSystem(kind);
        if (ParticleSystem* system = mSpraySystems[kind].Get())
            system->AddEmitter(mSprayEmitters[i].Get());
    }
}

void Skier::RemoveSpray()
{
    for (int32_t i = 0; i < 4; ++i) {
        ParticleSystem* system = mSpraySystems[i < 2 ? 0 : 1].Get();
        if (system != nullptr && mSprayEmitters[i])
            system->RemoveEmitter(mSprayEmitters[i].Get());
    }
    mSpraySystems[0] = nullptr;
    mSpraySystems[1] = nullptr;
}

void Skier::ReleaseSpray()
{
    for (Ptr<LineEmitter>& emitter : mSprayEmitters)
        emitter = nullptr;
    mSkiNodes[0] = nullptr;
    mSkiNodes[1] = nullptr;
}

Skier::SkiLines Skier::GetSkiLines() const
{
    SkiLines lines;
    lines.onGround = mController != nullptr && mController->mGroundContact;
    // The controller keeps one smoothed lateral value for both skis; the
    // stored ones stay 0 through a run, so each is half the controller's.
    const float lateral = mController != nullptr ? mController->mLateral : 0.0f;
    lines.a = (lateral + mLateral[0]) / 2.0f;
    lines.b = (lateral + mLateral[1]) / 2.0f;
    // Ski 1 lies under the right foot, ski 2 under the left.
    const RigidBodyP2* feet[2] = {mBones[14] != nullptr ? mBones[14]->mBody : nullptr,
                                  mBones[15] != nullptr ? mBones[15]->mBody : nullptr};
    for (int32_t ski = 0; ski < 2; ++ski) {
        Vector3f base = mMainBody != nullptr ? mMainBody->mPosition : Vector3f(0.0f, 0.0f, 0.0f);
        if (mSkiNodes[ski])
            base = mSkiNodes[ski]->GetWorld().GetTranslate();
        base = base - Vector3f(0.0f, 0.1f, 0.0f);
        const RigidBodyP2* body = feet[ski] != nullptr ? feet[ski] : mMainBody;
        const Vector3f axis = body != nullptr ? body->mOrientation.GetColumn(2) : Vector3f(0.0f, 0.0f, 1.0f);
        lines.front[ski] = base + axis;
        lines.rear[ski] = base - axis * 0.7f;
    }
    return lines;
}

// The spray's numbers onto the four emitters: each ski's line from its front
// to 0.7 behind its centre, raised a little with the strength.
void Skier::ApplySpray()
{
    if (!mSprayEmitters[0] && !mSprayEmitters[1] && !mSprayEmitters[2] && !mSprayEmitters[3])
        return;
    const SkierFrameRules::Spray& spray = mFrame.spray;
    const SkiLines lines = GetSkiLines();
    const Vector3f lift(0.0f, 0.01f + 0.1f * spray.strength, 0.0f);
    const float speed = mFrame.speed;
    const Vector3f direction = speed > 0.0f ? mVelocity * (1.0f / speed) : Vector3f(0.0f, 0.0f, 0.0f);
    for (int32_t ski = 0; ski < 2; ++ski) {
        const Vector3f front = lines.front[ski] + lift;
        const Vector3f rear = lines.rear[ski] + lift;
        const Vector3d a(front.x, front.y, front.z);
        const Vector3d b(rear.x, rear.y, rear.z);
        for (LineEmitter* emitter : {mSprayEmitters[ski].Get(), mSprayEmitters[2 + ski].Get()})
            if (emitter != nullptr)
                emitter->SetLineAtTime(a, b, mCurrentClock, false);
    }
    Vector3f side = lines.front[1] - lines.front[0];
    const float sideLength = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    side = sideLength > 0.0f ? side * (1.0f / sideLength) : Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f solid = mVelocity + side * lines.a + Vector3f(0.0f, 1.0f, 0.0f);
    const float solidSpeed = std::sqrt(solid.x * solid.x + solid.y * solid.y + solid.z * solid.z);
    solid = solidSpeed > 0.0f ? solid * (1.0f / solidSpeed) : Vector3f(0.0f, 1.0f, 0.0f);
    for (int32_t ski = 0; ski < 2; ++ski) {
        if (LineEmitter* snow = mSprayEmitters[ski].Get()) {
            snow->SetDirection(Vector3d(direction.x, direction.y, direction.z));
            snow->SetSpeedRange(speed, speed);
            snow->SetRate(spray.snowRate[ski]);
            snow->SetAlphaFactor(spray.alphaFactor);
            snow->SetSizeFactor(spray.sizeFactor);
            snow->SetLifetimeRange(spray.lifetimeMinimum, spray.lifetimeMaximum);
        }
        if (LineEmitter* heavy = mSprayEmitters[2 + ski].Get()) {
            heavy->SetDirection(Vector3d(solid.x, solid.y, solid.z));
            heavy->SetSpeedRange(solidSpeed, solidSpeed);
            heavy->SetRate(spray.solidRate);
        }
    }
}

void Skier::SetupSounds()
{
    mSounds.Release();
    // The player's volume is read once; the race mode's fade scales it each frame.
    const float profileVolume = mHost != nullptr ? mHost->GetAvatarVolume() : 1.0f;
    mProfileVolume = profileVolume >= 0.0f ? (profileVolume <= 1.0f ? profileVolume : 1.0f) : 0.0f;
    mCurrentVolume = 1.0f;
    for (int32_t& state : mGroundState)
        state = SkierFrameRules::UNKNOWN;
    mContactFlags[0] = mContactFlags[1] = false;
    mContactStartTime = 0.0;
    if (!mModel)
        return;
    // The skier's channels play through the game's sound renderer, if it has one.
    System* system = GetSystem();
    auto* renderer = system != nullptr ? dynamic_cast<SoundRenderer*>(system->GetSoundRenderer()) : nullptr;
    mSounds.Setup(mModel->GetSounds(), renderer);
}

void Skier::PauseSounds(bool paused) { mSounds.Pause(paused); }

void Skier::UpdateSounds()
{
    const float volume = mCurrentVolume;
    const SkiLines lines = GetSkiLines();
    const float a = lines.a;
    const float b = lines.b;
    mFrame.windVolume = SkierFrameRules::GetWindVolume(mFrame.speed, volume);
    mFrame.windFrequency = SkierFrameRules::GetWindFrequency(mFrame.speed);
    mSounds.UpdateWind(mFrame.speed, volume);
    mFrame.shares = SkierFrameRules::GetGroundShares(a, b, mFrame.speed);
    // The ground state of the frame before decides between following,
    // fading out and touching down.
    const int32_t previous = mGroundState[2];
    mFrame.ground = SkierFrameRules::GetGroundSounds(mFrame.onGround, previous, mFrame.speed, mSoundsDirty);
    if (mFrame.ground.landingSound)
        ++mFrame.landings;
    mGroundState[0] = mFrame.onGround ? SkierFrameRules::ON_GROUND : SkierFrameRules::IN_AIR;
    mGroundState[1] = mGroundState[0];
    mSounds.UpdateGround(mFrame.ground, mFrame.shares, volume, mVelocity);

    // A course object heard once the contact has lasted 0.1 s, and not again
    // for 0.5 s after that.
    if (mContactFlags[0] && !mContactFlags[1] && mCurrentClock > mContactStartTime + 0.1) {
        const Vector3f& i = mContactImpulse;
        mSounds.PlayContact(std::sqrt(i.x * i.x + i.y * i.y + i.z * i.z), volume);
        mContactFlags[1] = true;
        mContactFlags[0] = false;
        mContactStartTime = mCurrentClock;
    }
    if (mContactFlags[1] && mCurrentClock > mContactStartTime + 0.5)
        mContactFlags[0] = mContactFlags[1] = false;
    const Vector3f& boundary = mBoundaryImpulse;
    mSounds.PlayBoundary(std::sqrt(boundary.x * boundary.x + boundary.y * boundary.y + boundary.z * boundary.z),
                         volume);
    mBoundaryImpulse = Vector3f(0.0f, 0.0f, 0.0f);

    mGroundState[2] = mGroundState[0];
    mGroundState[3] = mGroundState[1];
    mSoundsDirty = false;
}

void Skier::OnStepEnd(double worldTime)
{
    Avatar::OnStepEnd(worldTime);
    const double t = mWorld ? worldTime - mWorld->GetStartTime() : worldTime;
    if (mRacingLines && mHost != nullptr && mHost->HasRacingLines())
        mRacingLines->StepUpdate(t);
    if (mTracks)
        mTracks->StepUpdate(t);
}

void Skier::ClearTrails()
{
    if (mTracks)
        mTracks->Clear();
}

// ---- TrailRacer

bool Skier::IsRacing()
{
    return mPhysicsRunning && mController != nullptr && mController->GetState() != SkierControllerP2::STATE_CREATED;
}

bool Skier::IsFaded() { return mFadeFactor < 1.0f; }
float Skier::GetFadeValue() { return mFadeFactor; }

// The skis cut deeper the harder the controller grips.
float Skier::GetTrackStrength()
{
    if (mController == nullptr)
        return 0.0f;
    const float grip = mController->mSmoothedGrip;
    return grip < 0.0f ? 0.0f : (grip > 1.0f ? 1.0f : grip);
}

bool Skier::HasGroundContact() { return mController != nullptr && mController->mGroundContact; }

float Skier::GetSquaredSpeed()
{
    const Vector3f& v = mVelocity;
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

Vector3f Skier::GetSideAxis()
{
    if (mMainBody == nullptr)
        return Vector3f(1.0f, 0.0f, 0.0f);
    return mMainBody->mOrientation.GetColumn(0);
}

bool Skier::GetContactPoint(Contact contact, bool stepPose, Vector3f& position)
{
    if (!mModel)
        return false;
    // The step's pose is the animated skeleton's, which the physics has just posed.
    Spatial* tree = stepPose ? static_cast<Spatial*>(mAnimatedNode.Get())
                             : static_cast<Spatial*>(mModel->GetSkinnedSkeleton());
    if (tree == nullptr)
        return false;
    // A skeleton without the snow-particle nodes lays its tracks under the feet.
    switch (contact) {
    case LEFT_SKI:
        return SkierNodePosition(tree, "snow_particles_left", position) ||
               SkierNodePosition(tree, "frs_l", position);
    case RIGHT_SKI:
        return SkierNodePosition(tree, "snow_particles_right", position) ||
               SkierNodePosition(tree, "frs_r", position);
    default:
        position = tree->GetWorld().GetTranslate();
        return true;
    }
}

} // namespace Ro3
