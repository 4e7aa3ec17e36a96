/*
 * Turns nodes toward a camera while their world data is updated, and can enlarge them so that they
 * do not become too small on screen. Both node types take the world transform from Spatial, adjust
 * it, and only then update their children, so that the subtree follows the turn. The scaling type
 * measures itself through the frustum matrix, and repeats the work in Draw when the renderer uses
 * another camera. Its too-far flag carries the last measurement over to drawing.
 */
#include "scene/billboards/BillboardNode.h"

#include "core/objects/Stream.h"
#include "core/scene/Controller.h"
#include "core/system/Log.h"
#include "render/Renderer.h"

#include <cfloat>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(BillboardNode, "Ro3.BillboardNode", Node);
RO3_REGISTER_FACTORY(BillboardNode);
RO3_IMPLEMENT_RTTI(ScalingBillboardNode, "Ro3.ScalingBillboardNode", Node);
RO3_REGISTER_FACTORY(ScalingBillboardNode);

namespace {
void UpdateChildren(Node& node, double appTime)
{
    for (int32_t i = 0; i < node.GetQuantity(); ++i)
        if (Spatial* child = node.GetChild(i))
            child->UpdateGS(appTime, false);
}
} // namespace

// Stores −z in w, so a point with positive camera-space z comes out of ProjectToDevice with the
// signs of x and y flipped. LensflareController negates them back; the scaling billboard needs
// only a length, which the flip leaves alone. The frustum must have width, height and depth, as
// each is a divisor.
Matrix4f FrustumMatrixColumnMajor(const Camera& camera)
{
    const float n = camera.GetDMin();
    const float f = camera.GetDMax();
    const float l = camera.GetRMin();
    const float r = camera.GetRMax();
    const float b = camera.GetUMin();
    const float t = camera.GetUMax();
    Matrix4f m;
    // Column c lies at m[4c .. 4c + 3].
    m.m[0] = 2.0f * n / (r - l);
    m.m[5] = 2.0f * n / (t - b);
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    m.m[11] = -1.0f;
    m.m[14] = -2.0f * f * n / (f - n);
    return m;
}

// A w of zero is not tested here and gives values that are not finite; UpdateOrientationAndScale
// catches these when it checks k.
Vector2f ProjectToDevice(const Matrix4f& m, const Vector3f& p)
{
    const float x = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
    const float y = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
    const float w = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
    return Vector2f(x / w, y / w);
}

// ---- BillboardNode

BillboardNode::BillboardNode(Camera* camera, int32_t capacity, int32_t growStep)
    : Node(capacity, growStep), mCamera(camera)
{
}

BillboardNode::~BillboardNode() = default;

// Only x and z enter the angle, so the element stays upright however high the camera is. With m =
// (0, 5, −3) the angle is pi, a half turn; with m.x = 0 and m.z > 0 it is 0, so a second call for
// the same camera turns nothing further.
void BillboardNode::FaceCamera(Spatial& element, const Camera& camera)
{
    Transform& world = element.GetWorld();
    const Vector3f m = world.ApplyInverse(camera.GetWorldLocation());
    const float angle = std::atan2(m.x, m.z);
    world.SetRotate(world.GetMatrix() * Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), angle));
}

void BillboardNode::UpdateWorldData(double appTime)
{
    // Only Spatial's step runs before the turn; the children come last because their world
    // transforms build on this one.
    Spatial::UpdateWorldData(appTime);
    if (mCamera)
        FaceCamera(*this, *mCamera);
    UpdateChildren(*this, appTime);
}

Object* BillboardNode::GetObjectByName(const String& name)
{
    if (Object* found = Node::GetObjectByName(name))
        return found;
    return mCamera ? mCamera->GetObjectByName(name) : nullptr;
}

void BillboardNode::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Node::GetAllObjectsByName(name, objects);
    if (mCamera)
        mCamera->GetAllObjectsByName(name, objects);
}

// ---- ScalingBillboardNode

ScalingBillboardNode::ScalingBillboardNode(Camera* camera, int32_t capacity, int32_t growStep)
    : Node(capacity, growStep), mCamera(camera), mMaxDistance(FLT_MAX), mTooFar(false)
{
}

ScalingBillboardNode::~ScalingBillboardNode() = default;

bool ScalingBillboardNode::UpdateOrientationAndScale(Camera& camera)
{
    BillboardNode::FaceCamera(*this, camera);
    Transform& world = GetWorld();
    const float distance = (world.GetTranslate() - camera.GetWorldLocation()).Length();
    // A distance equal to the maximum still counts as near. The node has already been turned by
    // now, but its scale is left alone.
    if (mMaxDistance < distance) {
        mTooFar = true;
        return true;
    }
    mTooFar = false;
    const Matrix4f projection = FrustumMatrixColumnMajor(camera);
    // The ends of the model's unit diagonal. Both are mapped to a screen square running from 0 to
    // 1, where their distance tells how large the node looks.
    const Vector3f corners[2] = {Vector3f(0, 0, 0), Vector3f(1, 1, 1)};
    Vector2f screen[2];
    for (int32_t i = 0; i < 2; ++i) {
        const Vector3f inCamera = camera.GetWorld().ApplyInverse(world.ApplyForward(corners[i]));
        const Vector2f device = ProjectToDevice(projection, inCamera);
        screen[i] = Vector2f((device.x + 1.0f) / 2.0f, (device.y + 1.0f) / 2.0f);
    }
    const float length = (screen[1] - screen[0]).Length();
    // Screen points (0.5, 0.5) and (0.65, 0.7) lie 0.25 apart, so k is 4; a length of 2 gives 0.5,
    // which is raised to 1.
    float k = 1.0f / length;
    // Enlarged only, never shrunk; a degenerate projection changes nothing.
    if (!(k >= 1.0f) || !std::isfinite(k))
        k = 1.0f;
    world.SetScale(world.GetScale() * k);
    return false;
}

void ScalingBillboardNode::UpdateWorldData(double appTime)
{
    Spatial::UpdateWorldData(appTime);
    if (mCamera)
        UpdateOrientationAndScale(*mCamera);
    UpdateChildren(*this, appTime);
}

void ScalingBillboardNode::Draw(Renderer* renderer, bool noCull)
{
    Camera* current = renderer->GetCamera();
    // The stored camera may differ from the one drawing now, in which case the turn, the scale and
    // the too-far flag were worked out for the wrong view. Without a current camera the last
    // results stand.
    if ((!mCamera || mCamera.Get() != current) && current != nullptr) {
        mCamera = current;
        if (UpdateOrientationAndScale(*current))
            return;
        // The node's world transform has just changed outside the normal update, so the children
        // must be brought up to date before they are drawn.
        UpdateChildren(*this, Controller::FORCE_UPDATE_TIME);
    }
    if (!mTooFar)
        Node::Draw(renderer, noCull);
}

Object* ScalingBillboardNode::GetObjectByName(const String& name)
{
    if (Object* found = Node::GetObjectByName(name))
        return found;
    return mCamera ? mCamera->GetObjectByName(name) : nullptr;
}

void ScalingBillboardNode::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Node::GetAllObjectsByName(name, objects);
    if (mCamera)
        mCamera->GetAllObjectsByName(name, objects);
}

void ScalingBillboardNode::Load(Stream& stream, StreamLink& link)
{
    Node::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mMaxDistance);
    stream.ReadBool(mTooFar);
    // A NaN compares false with every distance, so the node would never count as too far.
    if (!stream.HasLoadFailed() && std::isnan(mMaxDistance)) {
        LogError("ScalingBillboardNode::Load: '%s' has no maximum distance", GetName().GetText());
        stream.FailLoad();
    }
}

void ScalingBillboardNode::Save(Stream& stream)
{
    Node::Save(stream);
    stream.Write4(mMaxDistance);
    stream.WriteBool(mTooFar);
}

int32_t ScalingBillboardNode::GetMemoryUsed() const { return Node::GetMemoryUsed() + RECORD_BYTES; }

int32_t ScalingBillboardNode::GetDiskUsed(const Stream& stream) const
{
    return Node::GetDiskUsed(stream) + RECORD_BYTES;
}

} // namespace Ro3
