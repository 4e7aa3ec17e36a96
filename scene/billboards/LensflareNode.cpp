/*
 * Builds a node of lens flare sprites from a source scene and lays them out again on each
 * controller update. The constructor moves the sprites over from the source, sets up blending and
 * attaches the controller. On update the controller projects the sun, turns its height on screen
 * into a visibility, writes that into the node's material, and places the flares along the line
 * through the screen centre. The order of the flare array decides their depth, while each record's
 * position and size decide where and how large a flare appears.
 */
#include "scene/billboards/LensflareNode.h"

#include "core/system/Log.h"
#include "render/LockableEffect.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "render/states/ZBufferState.h"
#include "render/textures/LTexture.h"
#include "scene/billboards/BillboardNode.h"
#include "scene/geometry/LockableGeometry.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LensflareController, "Ro3.LensflareController", Controller);
RO3_REGISTER_FACTORY(LensflareController);
RO3_IMPLEMENT_RTTI(LensflareNode, "Ro3.LensflareNode", Node);
RO3_REGISTER_FACTORY(LensflareNode);

namespace {
// The texture apply mode that multiplies the texture by the vertex colour.
constexpr int32_t kApplyModulate = 2;

// Searches depth first and returns the first geometry in child order. The start element has depth
// 0, so nodes more than eight levels below it are not looked at, which bounds the recursion.
LockableGeometry* FindGeometry(Spatial* element, int32_t depth)
{
    if (element == nullptr || depth > 8)
        return nullptr;
    if (element->IsDerived(LockableGeometry::TYPE))
        return static_cast<LockableGeometry*>(element);
    if (!element->IsDerived(Node::TYPE))
        return nullptr;
    Node* node = static_cast<Node*>(element);
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        if (LockableGeometry* found = FindGeometry(node->GetChild(i), depth + 1))
            return found;
    return nullptr;
}
} // namespace

// ---- LensflareController

LensflareController::LensflareController(LensflareNode* node)
{
    if (node != nullptr)
        SetObject(node);
}

LensflareController::~LensflareController() = default;

float LensflareController::Visibility(float lightDotView, float sy, float uMax)
{
    if (lightDotView > 0.0f)
        return 0.0f;
    if (sy > 0.9f * uMax)
        return 1.0f;
    if (sy < 0.3f * uMax)
        return 0.0f;
    return (sy - 0.3f * uMax) / (0.6f * uMax);
}

bool LensflareController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    SceneObject* object = GetObject();
    if (object == nullptr || !object->IsDerived(LensflareNode::TYPE))
        return false;
    LensflareNode& node = *static_cast<LensflareNode*>(object);
    Camera* camera = node.GetFlareCamera();
    Light* light = node.GetFlareLight();
    const Array<LensflareNode::FlareRecord>& flares = node.GetFlares();
    // Leaving here keeps the flares' last transforms and cull flags as they were.
    if (camera == nullptr || light == nullptr || flares.GetQuantity() == 0)
        return false;

    const Vector3f lightDirection = light->GetDirection();
    const Vector3f eye = camera->GetWorldLocation();
    // The point lies along the light's direction, which for a visible sun is behind the viewer.
    // Dividing by w gives a point and its mirror image through the eye the same device
    // coordinates, so the result also holds for the sun's side, and the distance cancels out.
    const Vector3f sun = eye + lightDirection * LensflareNode::SUN_DISTANCE;
    const Vector2f device =
        ProjectToDevice(FrustumMatrixColumnMajor(*camera), camera->GetWorld().ApplyInverse(sun));
    const float rMax = camera->GetRMax();
    const float uMax = camera->GetUMax();
    // The minus undoes the sign flip from w = −z; multiplying by the frustum half extents turns
    // device coordinates into offsets on the near plane.
    const float sx = -device.x * rMax;
    const float sy = -device.y * uMax;
    const float visibility = Visibility(lightDirection.Dot(camera->GetWorldDirection()), sy, uMax);

    // All flares fade together through this one material, whose alpha feeds the node's
    // source-alpha blending.
    if (GlobalState* state = node.GetGlobalState(GlobalState::MATERIAL)) {
        MaterialState& material = *static_cast<MaterialState*>(state);
        material.Ambient = ColorRGBA(1.0f, 1.0f, 1.0f, visibility);
        material.Diffuse = ColorRGBA(1.0f, 1.0f, 1.0f, visibility);
    }

    // These local axes are combined with the camera's world location, and the results go into the
    // flares' local transforms. That fits a camera whose parent adds no rotation and a flare node
    // whose own world transform is the identity.
    const Matrix3f& local = camera->GetLocal().GetMatrix();
    const Vector3f right = local.GetColumn(0);
    const Vector3f up = local.GetColumn(1);
    const Vector3f direction = local.GetColumn(2);
    const int32_t count = flares.GetQuantity();
    const float spread = node.GetFlareSpread();
    for (int32_t i = 0; i < count; ++i) {
        const LensflareNode::FlareRecord& flare = flares[i];
        Node* element = flare.element.Get();
        if (element == nullptr)
            continue;
        // The flag is set and cleared on every pass, so flares hidden here come back once the
        // visibility rises again.
        if (visibility < 0.01f) {
            element->SetForceCull(true);
            continue;
        }
        element->SetForceCull(false);
        // The first flare lies deepest, each next one 0.01 nearer.
        const float depth = camera->GetDMin() + 0.01f * static_cast<float>(count - i);
        // The spread scales the whole line: with sx = 0.4 and a spread of 0.5, a flare at position
        // 1 sits 0.2 to the side and one at −1 sits at −0.2.
        const float along = flare.position * spread;
        Transform& transform = element->GetLocal();
        transform.SetTranslate(eye + direction * depth + right * (sx * along) + up * (sy * along));
        transform.SetScale(Vector3f(flare.size * rMax, flare.size * uMax * node.GetAspectRatio(), 1.0f));
        transform.SetRotate(camera->GetWorld().GetMatrix());
    }
    node.UpdateRS();
    return true;
}

// ---- LensflareNode

LensflareNode::LensflareNode() : mFlares(0, 1), mFlareSpread(0.5f), mAspectRatio(1.0f) {}

LensflareNode::LensflareNode(Node* source) : LensflareNode()
{
    if (source == nullptr)
        return;
    // This white ambient light only lights the sprites. The sun's direction comes from the light
    // given to SetFlareLight.
    Ptr<Light> light(new Light(Light::LT_AMBIENT));
    light->Ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    AttachChild(light.Get());
    AttachLight(light.Get());

    MaterialState::Description description;
    description.emissive = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    // The alpha of 0.5 here and in the diffuse colour holds until the controller's first full
    // update writes the visibility over it.
    description.ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 0.5f);
    description.diffuse = ColorRGBA(1.0f, 1.0f, 1.0f, 0.5f);
    description.specular = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.shininess = 1.0f;
    SetGlobalState(new MaterialState(description));
    SetGlobalState(new AlphaState(true, AlphaState::SBF_SRC_ALPHA, AlphaState::DBF_ONE_MINUS_SRC_ALPHA, false, 7, 0.0f));
    Ptr<ZBufferState> depth(new ZBufferState());
    // Without depth testing or writing, the flares are drawn over the scene and leave its depth
    // values untouched.
    depth->Enabled = false;
    depth->Writable = false;
    SetGlobalState(depth.Get());

    Object* found = source->GetObjectByName(String("lensflares"));
    if (found == nullptr || !found->IsDerived(Node::TYPE)) {
        LogWarning("LensflareNode: the scene '%s' has no \"lensflares\" node; no flares", source->GetName().GetText());
    } else {
        Node* flares = static_cast<Node*>(found);
        // The index moves on after a detach, so DetachChild must leave the remaining children in
        // their slots.
        for (int32_t i = 0; i < flares->GetQuantity(); ++i) {
            Spatial* child = flares->GetChild(i);
            if (child == nullptr)
                continue;
            if (!child->IsDerived(Node::TYPE)) {
                LogWarning("LensflareNode: flare '%s' is no node; skipped", child->GetName().GetText());
                continue;
            }
            // Holds a reference across the move, so that the sprite survives between leaving its
            // old parent and joining this node.
            Ptr<Node> flare(static_cast<Node*>(child));
            if (!PrepareFlareTexture(*flare))
                continue;
            flares->DetachChild(flare.Get());
            FlareRecord record;
            record.element = flare;
            record.name = flare->GetName();
            record.position = 0.0f;
            record.size = 0.5f;
            mFlares.Append(record);
            AttachChild(flare.Get());
        }
    }
    // Replaces the zero positions set in the loop, now that the number of flares is known.
    DistributeFlares();
    mFlareController = new LensflareController(this);
    AttachController(mFlareController.Get());
    UpdateRS();
}

LensflareNode::~LensflareNode() = default;

bool LensflareNode::PrepareFlareTexture(Node& flare)
{
    LockableGeometry* mesh = FindGeometry(&flare, 0);
    LockableEffect* effect = mesh != nullptr ? mesh->GetEffect(0) : nullptr;
    LTexture* texture = effect != nullptr && effect->GetTextureQuantity() > 0 ? effect->GetTexture(0) : nullptr;
    if (texture == nullptr) {
        LogWarning("LensflareNode: flare '%s' has no mesh with a textured effect; skipped", flare.GetName().GetText());
        return false;
    }
    texture->SetApplyMode(kApplyModulate);
    return true;
}

// Compares the element's current name, not the copy in the record, so renaming a sprite changes
// the name it is found by. The pointer leads into the array and must not be kept across changes to
// it.
LensflareNode::FlareRecord* LensflareNode::FindFlare(const String& name)
{
    for (int32_t i = 0; i < mFlares.GetQuantity(); ++i)
        if (mFlares[i].element && mFlares[i].element->GetName() == name)
            return &mFlares[i];
    return nullptr;
}

// The value is not clamped, and shows on screen only when the controller next lays out the flares.
bool LensflareNode::SetFlarePosition(const String& name, float value)
{
    FlareRecord* flare = FindFlare(name);
    if (flare == nullptr)
        return false;
    flare->position = value;
    return true;
}

bool LensflareNode::SetFlareSize(const String& name, float value)
{
    FlareRecord* flare = FindFlare(name);
    if (flare == nullptr)
        return false;
    flare->size = value;
    return true;
}

// The whole record moves, position and size included, so what changes is the flare's depth. With
// slots A B C D, moving D to 1 gives A D B C, and moving A to 2 gives B C A D.
bool LensflareNode::MoveFlare(const String& name, int32_t index)
{
    if (index < 0 || index >= mFlares.GetQuantity())
        return false;
    for (int32_t from = 0; from < mFlares.GetQuantity(); ++from) {
        if (from == index || !mFlares[from].element || !(mFlares[from].element->GetName() == name))
            continue;
        // A copy is needed because the shifting overwrites this slot.
        const FlareRecord moved = mFlares[from];
        if (from > index) {
            for (int32_t k = from; k > index; --k)
                mFlares[k] = mFlares[k - 1];
        } else {
            for (int32_t k = from; k < index; ++k)
                mFlares[k] = mFlares[k + 1];
        }
        mFlares[index] = moved;
        return true;
    }
    return false;
}

// Overwrites positions set earlier by name. Five flares get 1, 0.5, 0, −0.5 and −1. A single flare
// is handled apart because count − 1 would divide by zero; with none, the loop does not run.
void LensflareNode::DistributeFlares()
{
    const int32_t count = mFlares.GetQuantity();
    if (count == 1) {
        mFlares[0].position = 0.0f;
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        mFlares[i].position = 1.0f - static_cast<float>(i) * 2.0f / static_cast<float>(count - 1);
}

} // namespace Ro3
