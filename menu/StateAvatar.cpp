#include "menu/StateAvatar.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "app/tasks/TaskManager.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiModel.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/animation/Animation.h"
#include "scene/animation/Bone.h"
#include "scene/animation/Mixer.h"

#include <cmath>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateAvatar, "Ro3.Menu::StateAvatar", StateProfile);

namespace {

bool AvatarButtonIs(const GuiElement* element, const char* id)
{
    return element != nullptr && element->GetId() == String(id);
}

constexpr float kAvatarPi = 3.14159265358979f;

} // namespace

StateAvatar::StateAvatar()
    : mModelElement(nullptr), mTurnDirection(0), mAutoTurn(false), mTurnSpeed(1.0f), mWaitForLoader(true)
{
}

Node* StateAvatar::GetSceneRoot() const { return mSceneRoot.Get(); }

Node* StateAvatar::GetShownNode() const { return mShownNode.Get(); }

Node* StateAvatar::GetPendingNode() const { return mPendingNode.Get(); }

Node* StateAvatar::GetNextNode() const { return mNextNode.Get(); }

void StateAvatar::ReleaseNodes()
{
    if (mShownNode)
        mShownNode->DetachFromParent();
    mShownNode = Ptr<Node>();
    mPendingNode = Ptr<Node>();
    mNextNode = Ptr<Node>();
    mSceneRoot = Ptr<Node>();
}

void StateAvatar::OnActivation(StateMachineState* previous)
{
    StateProfile::OnActivation(previous);
    ReleaseNodes();
    mModelElement = nullptr;
    mTurnSpeed = 1.0f;
    mTurnDirection = 0;
    mAutoTurn = false;
    mWaitForLoader = true;
    mAnimations.clear();
}

void StateAvatar::OnDeactivation(StateMachineState* next)
{
    // The element goes with its dialog; it must not draw a scene this page
    // no longer keeps up to date.
    if (mModelElement != nullptr)
        mModelElement->SetModel(nullptr, String());
    mModelElement = nullptr;
    StopAnimations();
    mAnimations.clear();
    ReleaseNodes();
    StateProfile::OnDeactivation(next);
}

void StateAvatar::FindModelElement(Profile* /*profile*/)
{
    GuiDialog* dialog = GetMainDialog();
    mModelElement = dialog != nullptr ? dynamic_cast<GuiModel*>(dialog->FindElementById(GetModelElementId(), false))
                                      : nullptr;
}

Ptr<Node> StateAvatar::CreateAvatarNode(Profile* /*profile*/) { return Ptr<Node>(); }

void StateAvatar::CreatePendingNode(Profile* profile)
{
    if (mModelElement == nullptr)
        return;
    mPendingNode = CreateAvatarNode(profile);
    System* system = GetSystem();
    if (mPendingNode && system != nullptr)
        mPendingNode->Bind(system->GetRenderer(), nullptr);
}

void StateAvatar::PrepareNextNode() { mNextNode = CreateAvatarNode(nullptr); }

void StateAvatar::SwapInNextNode()
{
    if (!mNextNode || mNextNode == mShownNode)
        return;
    if (mShownNode) {
        mNextNode->GetLocal() = mShownNode->GetLocal();
        mShownNode->DetachFromParent();
    }
    mShownNode = mNextNode;
    if (mSceneRoot) {
        mSceneRoot->AttachChild(mShownNode.Get());
        // The avatar's parts take the preview's light and their own states
        // through a state update of the tree they now stand in.
        mShownNode->UpdateRS();
    }
    RestartAnimations();
}

Ptr<Light> StateAvatar::CreateLight()
{
    Ptr<Light> light(new Light(Light::LT_DIRECTIONAL));
    Vector3f direction(-0.5f, 0.0f, -1.5f);
    direction.Normalize();
    light->SetDirection(direction);
    const ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    light->Ambient = white;
    light->Diffuse = white;
    light->Specular = white;
    return light;
}

void StateAvatar::RestartAnimations()
{
    std::vector<AnimationEntry> kept;
    for (AnimationEntry& entry : mAnimations) {
        auto* bone = mShownNode ? dynamic_cast<Bone*>(mShownNode->GetObjectByName(entry.node)) : nullptr;
        Mixer* mixer = bone != nullptr ? bone->GetMixer() : nullptr;
        bool found = false;
        for (int32_t i = 0; mixer != nullptr && i < mixer->GetAnimationCount(); ++i) {
            Animation* animation = mixer->GetAnimation(i);
            if (animation == nullptr || animation->GetName() != entry.animation)
                continue;
            entry.index = i;
            entry.time = 0.0f;
            entry.duration = static_cast<float>(animation->GetDuration());
            mixer->PlayAnimationManual(i, 1.0f, 0.0f);
            found = true;
        }
        if (found)
            kept.push_back(entry);
    }
    mAnimations = kept;
}

void StateAvatar::StopAnimations()
{
    for (const AnimationEntry& entry : mAnimations) {
        auto* bone = mShownNode ? dynamic_cast<Bone*>(mShownNode->GetObjectByName(entry.node)) : nullptr;
        if (Mixer* mixer = bone != nullptr ? bone->GetMixer() : nullptr)
            mixer->StopAnimation(entry.index);
    }
}

void StateAvatar::Update(double frameTime)
{
    StateProfile::Update(frameTime);
    if (mPendingNode) {
        Application* application = GetSystemApplication();
        const double now = application != nullptr ? application->GetTime() : 0.0;
        if (mNextNode)
            mNextNode->UpdateGS(now, true);
        mPendingNode->UpdateGS(now, true);
        System* system = GetSystem();
        TaskManager* tasks = system != nullptr ? system->GetTaskManager() : nullptr;
        if (!mWaitForLoader || tasks == nullptr || tasks->IsIdle()) {
            if (mShownNode) {
                mPendingNode->GetLocal() = mShownNode->GetLocal();
                mShownNode->DetachFromParent();
            }
            mShownNode = mPendingNode;
            mPendingNode = Ptr<Node>();
            const bool firstRoot = !mSceneRoot;
            if (firstRoot) {
                mSceneRoot = new Node();
                mSceneRoot->SetName("avatar_preview");
                mSceneRoot->AttachLight(CreateLight().Get());
            }
            mSceneRoot->AttachChild(mShownNode.Get());
            mShownNode->UpdateRS();
            // The camera lies in the avatar's tree, so the element is handed
            // the root only once the first avatar stands in it.
            if (firstRoot && mModelElement != nullptr) {
                LogInfo("Ro3StateAvatar: the preview shows '%s' through '%s'", mShownNode->GetName().GetText(),
                        GetCameraName().GetText());
                mModelElement->SetModel(mSceneRoot.Get(), GetCameraName());
                GuiEventLayoutComplete complete;
                mModelElement->OnGuiEvent(&complete);
            }
            RestartAnimations();
        }
    }
    if (mModelElement == nullptr)
        return;
    const float step = static_cast<float>(frameTime);
    if (mShownNode && mShownNode != mNextNode) {
        if (mAutoTurn)
            mTurnDirection = 1;
        const float angle = static_cast<float>(mTurnDirection) * mTurnSpeed * kAvatarPi * step;
        if (angle != 0.0f) {
            const Matrix3f turn = Matrix3f::FromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), angle);
            mShownNode->GetLocal().SetRotate(mShownNode->GetLocal().GetMatrix() * turn);
        }
    }
    if (mShownNode) {
        for (AnimationEntry& entry : mAnimations) {
            if (!(entry.duration > 0.0f))
                continue;
            entry.time = std::fmod(entry.time + step, entry.duration);
            auto* bone = dynamic_cast<Bone*>(mShownNode->GetObjectByName(entry.node));
            if (Mixer* mixer = bone != nullptr ? bone->GetMixer() : nullptr)
                mixer->SetAnimationPosition(entry.index, entry.time / entry.duration);
        }
    }
    Application* application = GetSystemApplication();
    mModelElement->UpdateScene(application != nullptr ? application->GetTime() : 0.0);
}

void StateAvatar::OnGuiEvent(GuiElement* element)
{
    if (AvatarButtonIs(element, "turn_left") || AvatarButtonIs(element, "turn_right")) {
        auto* button = dynamic_cast<GuiButton*>(element);
        const bool held = button == nullptr || button->GetCurrentState() >= GuiButton::STATE_DOWN;
        mTurnDirection = held ? (AvatarButtonIs(element, "turn_left") ? -1 : 1) : 0;
        return;
    }
    StateProfile::OnGuiEvent(element);
}

} // namespace Menu
} // namespace Ro3
