#pragma once
// One timed pose of a bone in the key form of object files older than 1.5:
// a scene object per key. Tracks of such files read their keys from these
// objects once linked and are written in the newer, inline form.
#include "core/math/MathTypes.h"
#include "core/scene/SceneObject.h"

namespace Ro3 {

class KeyFrame : public SceneObject {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t RECORD_BYTES = 36;

    KeyFrame();
    KeyFrame(double time, const Quaternionf& rotation, const Vector3f& translation);
    ~KeyFrame() override;

    double GetTime() const { return mTime; }
    const Quaternionf& GetRotation() const { return mRotation; }
    const Vector3f& GetTranslation() const { return mTranslation; }

    // Record after the scene-object part: Time (double), Translation (3
    // floats), Rotation (4 floats w, x, y, z).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    double mTime;
    Quaternionf mRotation;
    Vector3f mTranslation;
};

} // namespace Ro3
