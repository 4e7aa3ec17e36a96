/*
 * Shows a 3D scene inside a GUI element. CreateSceneNode loads the scene named by the template and
 * passes its first root to SetModel, which looks for the named camera in it. With a camera the
 * scene stays apart from the GUI tree and is fitted to the element through the camera's viewport
 * and frustum when the layout completes. Without one the scene is attached below the element's own
 * node.
 */
#include "gui/widgets/GuiModel.h"

#include "app/resources/StreamLoader.h"
#include "app/system/System.h"
#include "core/files/FileIO.h"
#include "core/system/LogCategories.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/system/GuiFunctions.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "render/states/AlphaState.h"
#include "scene/Node.h"

#include <cfloat>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiModel, "Ro3.GuiModel", GuiRenderObject);

namespace {

// A scene file name names a file of the scene folder and nothing else.
bool IsPlainFileName(const String& name)
{
    // The name is later appended to the scene folder, so separators, colons and ".." are refused.
    // ".." is looked for anywhere, so "a..b" is refused too.
    const char* text = name.GetText();
    return !name.IsEmpty() && std::strchr(text, '/') == nullptr && std::strchr(text, '\\') == nullptr &&
           std::strstr(text, "..") == nullptr && std::strchr(text, ':') == nullptr;
}

} // namespace

GuiModel::GuiModel(GuiDialog* owner, TiXmlElement* xml)
    : GuiRenderObject(owner, xml), mSource(), mCameraName(), mScale(1.0f), mZoom(1.0f)
{
    GuiAttributeReader* reader = GetAttributeReader();
    if (reader == nullptr)
        return;
    float width = 1.0f;
    float height = 1.0f;
    reader->ReadFloat(&width, "width", false, 0.0f, 1.0f);
    reader->ReadFloat(&height, "height", false, 0.0f, 1.0f);
    width = ClampFinite(width, 0.0f, 1.0f);
    height = ClampFinite(height, 0.0f, 1.0f);
    float aspect = 1.0f;
    reader->ReadFloat(&aspect, "aspect", false, -FLT_MAX, FLT_MAX);
    aspect = FiniteOr(aspect, 1.0f);
    // With both above 0 their quotient is the aspect: 0.8 by 0.4 gives 2. The aspect attribute
    // decides only when one of them is 0, which also avoids dividing by a height of 0.
    if (width > 0.0f && height > 0.0f)
        SetAspect(width / height);
    else
        SetAspect(aspect > 0.0f ? aspect : 1.0f);
    reader->ReadString(&mSource, "src", false);
    reader->ReadString(&mCameraName, "camera", false);
    reader->ReadFloat(&mScale, "scale", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&mZoom, "zoom", false, -FLT_MAX, FLT_MAX);
    mScale = FiniteOr(mScale, 1.0f);
    mZoom = FiniteOr(mZoom, 1.0f);
    // A zoom of zero would divide the frustum by nothing.
    if (mZoom == 0.0f)
        mZoom = 1.0f;
}

Ptr<Node> GuiModel::CreateSceneNode()
{
    Ptr<Node> node = GuiRenderObject::CreateSceneNode();
    CreateDebugFrame(ColorRGBA(1.0f, 1.0f, 0.0f, 1.0f));
    if (mSource.IsEmpty())
        return node;
    // Cleared first, so a refused name or a failed load leaves no scene behind. The element's node
    // is returned in each case and the element is simply empty.
    SetScene(nullptr);
    if (!IsPlainFileName(mSource)) {
        LogWarningTo(gLogGui, "GuiModel: scene name refused: %s", mSource.GetText());
        return node;
    }
    System* system = GetSystem();
    FileIO* files = system != nullptr ? system->GetFileAccess() : nullptr;
    if (files == nullptr)
        return node;
    Ptr<StreamLoader> loader;
    StreamLoader::Start(loader, Ptr<FileIO>(files), String("scene/") + mSource, nullptr);
    // A first root that is not a Node casts to null, which SetModel takes as no scene.
    if (loader && loader->GetRoots().GetQuantity() > 0)
        SetModel(dynamic_cast<Node*>(loader->GetRoots()[0].Get()), mCameraName);
    return node;
}

void GuiModel::SetModel(Node* node, const String& cameraName)
{
    // Detached while GetScene still returns it; after SetScene the old scene could no longer be
    // reached from here.
    if (Node* old = GetScene())
        old->DetachFromParent();
    SetScene(node);
    mCameraName = cameraName;
    SetCamera(nullptr);
    SetHasCamera(false);
    if (node == nullptr)
        return;
    // A blending state is added only when the scene's root has none, so a scene with its own alpha
    // state keeps it.
    if (node->GetGlobalState(GlobalState::ALPHA) == nullptr)
        node->SetGlobalState(MakeBlendingAlpha().Get());
    Camera* camera = dynamic_cast<Camera*>(node->GetObjectByName(cameraName));
    if (camera == nullptr) {
        if (Node* element = GetSceneNode())
            element->AttachChild(node);
    } else {
        SetHasCamera(true);
        SetCamera(camera);
        // A camera deeper in the scene becomes a direct child of the root. Its world position and
        // the columns of its world rotation become its own location and axes, read before the
        // detach, so the transforms of the nodes in between are not lost.
        if (camera->GetParent() != node) {
            const Transform& world = camera->GetWorld();
            const Matrix3f& rotation = world.GetMatrix();
            camera->SetLocation(world.GetTranslate());
            camera->SetAxes(Vector3f(rotation(0, 0), rotation(1, 0), rotation(2, 0)),
                            Vector3f(rotation(0, 1), rotation(1, 1), rotation(2, 1)),
                            Vector3f(rotation(0, 2), rotation(1, 2), rotation(2, 2)));
            // Holds a reference while the camera has no parent; otherwise the detach could release
            // the last one and destroy it.
            Ptr<Camera> keep(camera);
            camera->DetachFromParent();
            node->AttachChild(camera);
        }
    }
    UpdateScene(0.0);
    if (!HasCamera())
        node->UpdateGS(0.0, true);
}

void GuiModel::SetCameraLocation(const Vector3f& location)
{
    Camera* camera = GetCamera();
    if (GetSceneNode() == nullptr || camera == nullptr)
        return;
    camera->SetLocation(location);
    // The axes are fixed, so moving the camera never turns it, and any rotation it brought from
    // the scene is replaced.
    camera->SetAxes(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, 1.0f, 0.0f));
}

bool GuiModel::ExpandHeight(float)
{
    // The height offered is not used. Only the debug frame is scaled here; a scene with a camera
    // follows the element's size in OnGuiEvent.
    if (Spatial* frame = GetDebugFrame())
        frame->GetLocal().SetScale(Vector3f(GetWidth(), GetHeight(), 1.0f));
    return false;
}

bool GuiModel::OnGuiEvent(Event* event)
{
    Camera* camera = GetCamera();
    const auto* complete = dynamic_cast<const GuiEventLayoutComplete*>(event);
    if (complete != nullptr && camera != nullptr) {
        float left = 0.0f;
        float right = 1.0f;
        float top = 0.0f;
        float bottom = 1.0f;
        camera->GetViewport(left, right, top, bottom);
        const float ratio = GetScreenRatio();
        float ax = 0.0f;
        float ay = 0.0f;
        GetAbsolutePosition(ax, ay);
        // Element positions count in a unit square centred on a screen that is ratio wide, and
        // this turns them into fractions of the screen. With a ratio of 2, an element at 0 with
        // width 1 gets x 0.25 and w 0.5, the middle half.
        const float x = ((ratio - 1.0f) / 2.0f + ax) / ratio;
        const float w = GetWidth() / ratio;
        camera->SetViewport(left + x * (right - left), left + (x + w) * (right - left), top + ay * (bottom - top),
                            top + (ay + GetHeight()) * (bottom - top));
        if (complete->GetFlag() != 0 && GetHeight() > 0.0f) {
            float rmin = 0.0f, rmax = 0.0f, umin = 0.0f, umax = 0.0f, dmin = 0.0f, dmax = 0.0f;
            camera->GetFrustum(rmin, rmax, umin, umax, dmin, dmax);
            // Dividing the extents by the zoom narrows the view, so a zoom of 2 shows things twice
            // as large. The horizontal extents are then derived from the vertical ones and the
            // element's shape, which keeps the scene undistorted: umax 0.25 in an element of 0.8
            // by 0.4 gives rmax 0.5.
            umin /= mZoom;
            umax /= mZoom;
            rmin = umin * GetWidth() / GetHeight();
            rmax = umax * GetWidth() / GetHeight();
            camera->SetFrustum(rmin, rmax, umin, umax, dmin, dmax);
        }
    }
    return GuiRenderObject::OnGuiEvent(event);
}

} // namespace Ro3
