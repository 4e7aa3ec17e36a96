#pragma once
// Lays a strip of quads along a path into a decal mesh: each new point adds
// one quad between the last edge and the new one, across the path by the
// given side vector. A decal holds a fixed number of quads; a full one is
// closed and the strip rolls over into a new decal that starts from the last
// edge, so the trail stays joined. Texture coordinates run along the path
// (u: distance over the texture length) and across it (v: 0 on the left
// edge, 1 on the right).
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/generated/Decal.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class DecalLMesh;

class DecalTrail {
public:
    // quadsPerDecal at least 1; textureLength the distance one texture
    // repeat covers (at least a small positive length).
    DecalTrail(DecalLMesh* mesh, int32_t quadsPerDecal, float halfWidth, float textureLength);
    ~DecalTrail();

    // Extends the trail to the point; side is the unit vector from the
    // centre line to the right edge.
    void AddPoint(const Vector3f& point, const Vector3f& side, const ColorRGBA& color);
    // Closes the open decal; the next point starts a new trail.
    void Close();
    // The meshes never clear a decal's Changed flag: the owner does once a
    // frame has shown what it wrote, so that unchanged decals are not copied
    // again.
    void ClearChanged();

    // The decals made so far, oldest first.
    const std::vector<Ptr<Decal>>& GetDecals() const { return mDecals; }
    int32_t GetQuadQuantity() const { return mQuads; }

private:
    Decal* StartDecal();
    void WriteEdge(Decal& decal, int32_t vertex, const Vector3f& point, const Vector3f& side, const ColorRGBA& color,
                   float u);

    DecalLMesh* mMesh;
    int32_t mQuadsPerDecal;
    float mHalfWidth;
    float mTextureLength;
    std::vector<Ptr<Decal>> mDecals;
    Decal* mOpen;
    bool mHasEdge;
    Vector3f mLastPoint;
    Vector3f mLastSide;
    ColorRGBA mLastColor;
    float mDistance;
    int32_t mQuads;
    uint32_t mNextCreationIndex;
};

} // namespace Ro3
