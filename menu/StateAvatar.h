#pragma once
// The base of the screens with the rotating 3D preview of the player's
// avatar: the preview's scene root (a light and the shown avatar node), the
// dialog's model element that draws it through the avatar's camera, a node
// that waits until the loader is idle before it replaces the shown one, a
// node prepared for a quick swap, the animations played on the shown node,
// and the turning ("turn_left" and "turn_right" while held, or auto turn).
// The avatar node itself is the game's (CreateAvatarNode).
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "menu/StateProfile.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class GuiModel;
class Light;
class Node;
class Profile;

namespace Menu {

class StateAvatar : public StateProfile {
    RO3_DECLARE_RTTI
public:
    // One animation played on the shown node: a bone named node and its
    // animation named animation; index, time and duration are filled in when
    // the animation starts.
    struct AnimationEntry {
        String animation;
        String node;
        int32_t index = 0;
        float time = 0.0f;
        float duration = 0.0f;
    };

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual void StopAnimations();
    virtual void RestartAnimations();
    // The prepared node takes the shown node's place (and turn) at once.
    virtual void SwapInNextNode();
    virtual void PrepareNextNode();
    // The dialog's model element (GetModelElementId, a model), or none.
    virtual void FindModelElement(Profile* profile);
    // With a model element: a new avatar node that replaces the shown one
    // once the loader is idle (at once when the wait is off).
    virtual void CreatePendingNode(Profile* profile);
    // The game's avatar node of the profile (the page's look without one); none here.
    virtual Ptr<Node> CreateAvatarNode(Profile* profile);
    // White directional light from the front left above.
    virtual Ptr<Light> CreateLight();
    virtual String GetModelElementId() const { return "player"; }
    virtual String GetCameraName() const { return "cam_guiShape1"; }
    virtual void AddAnimation(const AnimationEntry& entry) { mAnimations.push_back(entry); }
    virtual void SetAutoTurn(bool flag) { mAutoTurn = flag; }
    virtual void SetTurnSpeed(float speed) { mTurnSpeed = speed; }

    int32_t GetTurnDirection() const { return mTurnDirection; }
    GuiModel* GetModelElement() const { return mModelElement; }
    // Out of line: the node type is only declared here.
    Node* GetSceneRoot() const;
    Node* GetShownNode() const;
    Node* GetPendingNode() const;
    Node* GetNextNode() const;
    const std::vector<AnimationEntry>& GetAnimations() const { return mAnimations; }
    void SetWaitForLoader(bool wait) { mWaitForLoader = wait; }

protected:
    StateAvatar();
    void SetModelElement(GuiModel* element) { mModelElement = element; }
    void SetNextNode(const Ptr<Node>& node) { mNextNode = node; }
    void ReleaseNodes();

private:
    GuiModel* mModelElement;
    Ptr<Node> mSceneRoot;
    Ptr<Node> mShownNode;
    Ptr<Node> mPendingNode;
    Ptr<Node> mNextNode;
    int32_t mTurnDirection;
    bool mAutoTurn;
    float mTurnSpeed;
    bool mWaitForLoader;
    std::vector<AnimationEntry> mAnimations;
};

} // namespace Menu
} // namespace Ro3
