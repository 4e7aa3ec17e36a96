#pragma once
// Blends a plain mesh's vertices from a base shape and offset shapes added
// with keyed weights: each update copies the base shape into the mesh, adds
// every offset shape times its weight interpolated between the keys around
// the control time, and refits the mesh's bound and normals. Shapes, keys
// and weight arrays shorter than the counts say are read only as far as
// they reach.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "core/scene/SharedArray.h"
#include "scene/animation/ObjectKindCheck.h"

#include <cstdint>

namespace Ro3 {

class MorphController : public Controller {
    RO3_DECLARE_RTTI
public:
    MorphController();
    ~MorphController() override;

    int32_t GetVertexCount() const { return mVertexCount; }
    void SetVertexCount(int32_t count) { mVertexCount = count; }
    // Entry 0 is the base shape, the others offsets.
    int32_t GetTargetCount() const { return mTargets.GetQuantity(); }
    void AddTarget(Vector3fArray* shape) { mTargets.Append(Ptr<Vector3fArray>(shape)); }
    FloatArray* GetKeyTimes() const { return mKeyTimes.Get(); }
    void SetKeyTimes(FloatArray* times) { mKeyTimes = times; }
    int32_t GetKeyCount() const { return mKeyWeights.GetQuantity(); }
    // Per key, one weight per offset shape.
    void AddKeyWeights(FloatArray* weights) { mKeyWeights.Append(Ptr<FloatArray>(weights)); }

    bool Update(double appTime) override;

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the controller part: VertexCount, TargetCount, KeyCount,
    // the shapes' references, the key times' reference, the weight arrays'
    // references.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    int32_t mVertexCount;
    Array<Ptr<Vector3fArray>> mTargets;
    Ptr<FloatArray> mKeyTimes;
    Array<Ptr<FloatArray>> mKeyWeights;
    int32_t mLastKeyIndex;
    ObjectKindCheck mObjectCheck;
    int32_t mTargetsToLink;
    int32_t mKeysToLink;
};

} // namespace Ro3
