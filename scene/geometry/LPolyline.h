#pragma once
// The lockable polyline: the GUI's debug frames and other code build it from
// a list of points and draw it as separate segments, a strip or a closed loop.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "scene/geometry/LockableGeometry.h"

#include <cstdint>

namespace Ro3 {

class LPolyline : public LockableGeometry {
    RO3_DECLARE_RTTI
public:
    // For loading: no interfaces, separate segments.
    LPolyline();
    // One position per point (hint DynamicReadWrite), as many indices 0, 1,
    // 2, ... (hint IndexDynamicReadWrite), the primitive type from the flags
    // (see Polyline::PrimitiveTypeFor). StoredCount is the number of points.
    LPolyline(Array<Vector3f> points, bool closed, bool contiguous);
    ~LPolyline() override;

    bool IsClosed() const { return mClosed; }
    bool IsContiguous() const { return mContiguous; }
    int32_t GetStoredCount() const { return mStoredCount; }

    // Record after the lockable-geometry part: int32 StoredCount, bool Closed,
    // bool Contiguous; loading takes the primitive type from the flags.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mStoredCount;
    bool mClosed;
    bool mContiguous;
};

} // namespace Ro3
