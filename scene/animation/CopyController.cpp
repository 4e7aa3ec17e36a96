/*
 * Copies the source's rotation and translation, local and world, straight into the driven element
 * at each active update. The object's kind is checked when it is attached and again before the
 * cast in Update. The source reference is read in Load and resolved in Link.
 */
#include "scene/animation/CopyController.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CopyController, "Ro3.CopyController", Controller);
RO3_REGISTER_FACTORY(CopyController);

CopyController::CopyController() = default;

CopyController::~CopyController() = default;

void CopyController::SetObject(SceneObject* object)
{
    // The answer is not used here: an object of another kind is still attached, and Update then
    // refuses to drive it.
    mObjectCheck.Accepts(object, Spatial::TYPE, *this,
                         "CopyController::SetObject: '%s' is attached to '%s', which is no scene element");
    Controller::SetObject(object);
}

bool CopyController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    SceneObject* object = GetObject();
    // This has to come before the static_cast below, which does no check of its own.
    if (object == nullptr ||
        !mObjectCheck.Accepts(object, Spatial::TYPE, *this,
                              "CopyController::Update: '%s' drives '%s', which is no scene element"))
        return false;
    if (!mCopySource)
        return false;
    auto* element = static_cast<Spatial*>(object);
    const Spatial& source = *mCopySource;
    element->GetLocal().SetTranslate(source.GetLocal().GetTranslate());
    // For a source in rotation-scale form GetMatrix leaves out the scale, so the element keeps its
    // own.
    element->GetLocal().SetRotate(source.GetLocal().GetMatrix());
    // Takes the source's world transform as it stands now; a source updated later in the frame
    // contributes its earlier pose.
    element->GetWorld().SetTranslate(source.GetWorld().GetTranslate());
    element->GetWorld().SetRotate(source.GetWorld().GetMatrix());
    return true;
}

void CopyController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void CopyController::Link(Stream& stream, StreamLink& link)
{
    Controller::Link(stream, link);
    link.LinkNext(stream, mCopySource);
}

void CopyController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WritePointer(mCopySource.Get());
}

int32_t CopyController::GetMemoryUsed() const { return Controller::GetMemoryUsed() + 4; }

int32_t CopyController::GetDiskUsed(const Stream& stream) const { return Controller::GetDiskUsed(stream) + 4; }

void CopyController::BreakLinks()
{
    Controller::BreakLinks();
    mCopySource = nullptr;
}

} // namespace Ro3
