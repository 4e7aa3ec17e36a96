#pragma once
// The first controller of every animated bone: it holds the pose the mixer
// blended for the bone and writes it into the bone's local transform when
// the bone's controllers run. The physics skeleton reads and writes these
// poses to copy a pose between skeletons. It drives bones only: attached to
// anything else it does nothing (logged once).
#include "core/math/MathTypes.h"
#include "core/scene/Controller.h"

namespace Ro3 {

class Bone;

class MixerController : public Controller {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 48;

    MixerController();
    ~MixerController() override;

    void SetTranslation(const Vector3f& translation) { mPoseTranslation = translation; }
    const Vector3f& GetTranslation() const { return mPoseTranslation; }
    void SetRotation(const Matrix3f& rotation) { mPoseRotation = rotation; }
    const Matrix3f& GetRotation() const { return mPoseRotation; }
    // While locked, the mixer leaves this controller and its bone alone.
    bool IsLocked() const { return mLocked; }
    void SetLocked(bool locked) { mLocked = locked; }

    // The driven bone, or null when the controlled object is none.
    Bone* GetBone() const;

    // Writes the pose into the bone's local translation and rotation and
    // marks the bone posed.
    bool Update(double appTime) override;
    // Logs once when the object is not a bone; the link is kept either way,
    // so that the object still knows its controllers.
    void SetObject(SceneObject* object) override;

    // Record after the controller part: PoseTranslation (3 floats),
    // PoseRotation (9 floats, row by row).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Vector3f mPoseTranslation;
    Matrix3f mPoseRotation;
    bool mLocked;
    bool mWrongObjectReported;
};

} // namespace Ro3
