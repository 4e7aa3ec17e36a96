#pragma once
// A plain line set kept for older scene files and for debug drawing: points
// joined as separate segments (0-1, 2-3, ...), as one strip, or as a closed
// loop, of which the first ActiveQuantity are in use. Never drawn itself.
#include "scene/geometry/Geometry.h"

#include <cstdint>

namespace Ro3 {

class Polyline : public Geometry {
    RO3_DECLARE_RTTI
public:
    // Not contiguous: separate segments (1); contiguous and open: a strip
    // (2); contiguous and closed: a loop (3).
    static int32_t PrimitiveTypeFor(bool closed, bool contiguous);

    // For loading: separate segments, every field zero.
    Polyline();
    // Takes the positions (model bound fitted), every point in use, and a new
    // index array 0, 1, ..., n − 1.
    Polyline(Vector3fArray* vertices, bool closed, bool contiguous);
    ~Polyline() override;

    int32_t GetActiveQuantity() const { return mActiveQuantity; }
    // Clamped to the number of positions.
    void SetActiveQuantity(int32_t quantity);
    bool IsClosed() const { return mClosed; }
    bool IsContiguous() const { return mContiguous; }

    // Record after the geometry part: int32 ActiveQuantity, bool Closed, bool
    // Contiguous; the primitive type follows the flags. A count of points in
    // use that is negative fails the load; one beyond the linked positions is
    // cut to them, logged.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mActiveQuantity;
    bool mClosed;
    bool mContiguous;
};

} // namespace Ro3
