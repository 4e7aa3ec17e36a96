/*
 * Holds a translation and a rotation for one bone and copies them unchanged into the bone's local
 * transform on each successful Update. SetObject and Update both test the driven object's type,
 * because a link may bring in any object, and they share one flag so that a wrong object is logged
 * a single time. Load and Save carry the same two pose members, translation first.
 */
#include "scene/animation/MixerController.h"

#include "core/math/StreamElements.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/animation/Bone.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MixerController, "Ro3.MixerController", Controller);
RO3_REGISTER_FACTORY(MixerController);

MixerController::MixerController()
    : mPoseTranslation(0.0f, 0.0f, 0.0f), mLocked(false), mWrongObjectReported(false)
{
    mPoseRotation.MakeIdentity();
}

MixerController::~MixerController() = default;

// The type is tested at run time on each call, which is what makes the cast below valid; no object
// at all also gives null.
Bone* MixerController::GetBone() const
{
    SceneObject* object = GetObject();
    if (object == nullptr || !object->IsDerived(Bone::TYPE))
        return nullptr;
    return static_cast<Bone*>(object);
}

void MixerController::SetObject(SceneObject* object)
{
    if (object != nullptr && !object->IsDerived(Bone::TYPE) && !mWrongObjectReported) {
        LogError("MixerController::SetObject: '%s' drives '%s' of type %s, not a bone", GetName().GetText(),
                 object->GetName().GetText(), object->GetType().GetName());
        mWrongObjectReported = true;
    }
    Controller::SetObject(object);
}

bool MixerController::Update(double appTime)
{
    if (!Controller::Update(appTime))
        return false;
    Bone* bone = GetBone();
    if (bone == nullptr) {
        // A file may name any object as the one driven: only bones are posed.
        if (GetObject() != nullptr && !mWrongObjectReported) {
            LogError("MixerController::Update: '%s' drives '%s' of type %s, not a bone", GetName().GetText(),
                     GetObject()->GetName().GetText(), GetObject()->GetType().GetName());
            mWrongObjectReported = true;
        }
        return false;
    }
    // Only translation and rotation are set here; the controller holds no scale to write.
    bone->GetLocal().SetTranslate(mPoseTranslation);
    bone->GetLocal().SetRotate(mPoseRotation);
    bone->SetPosed(true);
    return true;
}

void MixerController::Load(Stream& stream, StreamLink& link)
{
    Controller::Load(stream, link);
    // Leaving here keeps the pose the constructor set: zero translation and identity rotation.
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    ReadStreamElements(stream, 1, &mPoseTranslation);
    ReadStreamElements(stream, 1, &mPoseRotation);
}

// The locked flag is not part of the record, so a loaded controller starts unlocked.
void MixerController::Save(Stream& stream)
{
    Controller::Save(stream);
    WriteStreamElements(stream, 1, &mPoseTranslation);
    WriteStreamElements(stream, 1, &mPoseRotation);
}

int32_t MixerController::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() + static_cast<int32_t>(sizeof(MixerController) - sizeof(Controller));
}

int32_t MixerController::GetDiskUsed(const Stream& stream) const
{
    // RECORD_BYTES is 12 floats of 4 bytes, 3 for the translation and 9 for the rotation; it must
    // change together with Save.
    return Controller::GetDiskUsed(stream) + RECORD_BYTES;
}

} // namespace Ro3
