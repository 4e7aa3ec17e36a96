#pragma once
// A plain point set kept for older scene files: positions drawn as single
// points, of which the first ActiveQuantity are in use. Point controllers move
// it as a whole and point by point; like all plain geometry it is never drawn.
#include "scene/geometry/Geometry.h"

#include <cstdint>

namespace Ro3 {

class Polypoint : public Geometry {
    RO3_DECLARE_RTTI
public:
    // For loading: no positions, no points in use.
    Polypoint();
    // Takes the positions (null gives an empty set); every point is in use.
    explicit Polypoint(Vector3fArray* vertices);
    ~Polypoint() override;

    int32_t GetActiveQuantity() const { return mActiveQuantity; }
    // Clamped to the number of positions.
    void SetActiveQuantity(int32_t quantity);

    // Record after the geometry part: int32 ActiveQuantity. A negative count
    // fails the load; one beyond the linked positions is cut to them, logged.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mActiveQuantity;
};

} // namespace Ro3
