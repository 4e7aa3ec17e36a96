#pragma once
// A plain polygon given in screen coordinates, kept for older scene files:
// a triangle mesh with one screen position (a float pair) per vertex and a
// flag. Only the object stream creates it. Never drawn itself.
#include "core/math/MathTypes.h"
#include "scene/geometry/TriMesh.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class ScreenPolygon : public TriMesh {
    RO3_DECLARE_RTTI
public:
    ScreenPolygon();
    ~ScreenPolygon() override;

    const std::vector<Vector2f>& GetScreenVertices() const { return mScreenVertices; }
    void SetScreenVertices(std::vector<Vector2f> vertices) { mScreenVertices = std::move(vertices); }
    bool GetFlag() const { return mFlag; }
    void SetFlag(bool flag) { mFlag = flag; }

    // The record holds only the scene-object part of the bases, then int32 n,
    // n float pairs and bool Flag; a count the bytes left cannot hold fails
    // the load. Saving writes the screen positions the polygon holds, so that
    // a loaded polygon (which has no vertex array) keeps them.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    std::vector<Vector2f> mScreenVertices;
    bool mFlag;
};

} // namespace Ro3
