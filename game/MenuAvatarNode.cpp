#include "game/MenuAvatarNode.h"

#include "race/resources/SkierColors.h"
#include "race/resources/SkierNodes.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"

namespace Ro3 {

namespace {

// Where the preview looks from without a marker, and what it looks at.
const Vector3f kPreviewEye(0.0f, 1.2f, -3.0f);
const Vector3f kPreviewTarget(0.0f, 0.95f, 0.0f);
constexpr float kPreviewFov = 40.0f;

} // namespace

void MenuAvatarNode::EnsureCamera(Node* node, const String& cameraName)
{
    if (node == nullptr || dynamic_cast<Camera*>(node->GetObjectByName(cameraName)) != nullptr)
        return;
    Vector3f eye = kPreviewEye;
    if (auto* marker = dynamic_cast<Spatial*>(node->GetObjectByName(String("cam_skier"))))
        eye = marker->GetLocal().GetTranslate();
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetName(cameraName);
    // The model element fits the width to its own rectangle.
    camera->SetFrustumFov(kPreviewFov, 1.0f, 0.1f, 100.0f);
    Vector3f direction = kPreviewTarget - eye;
    direction.Normalize();
    Vector3f right = Vector3f(0.0f, 1.0f, 0.0f).Cross(direction);
    right.Normalize();
    const Vector3f up = direction.Cross(right);
    camera->SetFrame(eye, right, up, direction);
    node->AttachChild(camera.Get());
}

Ptr<Node> MenuAvatarNode::Create(SkierAppearance* appearance, SkiSettings* skiSettings, bool withTextures,
                                 const String& cameraName)
{
    SkierNodes* nodes = SkierNodes::Get();
    if (nodes == nullptr || appearance == nullptr)
        return Ptr<Node>();
    Ptr<Node> node = nodes->CreateAvatarNode(appearance, withTextures);
    if (!node)
        return node;
    SetSkierColor(*nodes, node.Get(), appearance, skiSettings, false, false);
    // The skier scene's ghost model and shadow caster stay in the avatar's
    // tree; the race draws them in their own way, the preview not at all:
    // uncoloured and of the body's size they covered the skier in white.
    for (const char* hidden : {"skier_ghost", "skier_shadow"})
        if (auto* part = dynamic_cast<Spatial*>(node->GetObjectByName(String(hidden))))
            part->SetForceCull(true);
    EnsureCamera(node.Get(), cameraName);
    return node;
}

void MenuAvatarNode::Recolor(Node* node, SkierAppearance* appearance, SkiSettings* skiSettings)
{
    SkierNodes* nodes = SkierNodes::Get();
    if (nodes == nullptr || node == nullptr || appearance == nullptr)
        return;
    SetSkierColor(*nodes, node, appearance, skiSettings, false, true);
    // The new materials reach the drawn parts only through a state update.
    node->UpdateRS();
}

} // namespace Ro3
