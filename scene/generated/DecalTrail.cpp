/*
 * Builds a flat strip of quads along a path and cuts it into decals of limited length. AddPoint
 * remembers the last edge, joins it to the new one and asks StartDecal for another decal when the
 * open one is full. The trail's own list keeps the decals alive, and with them the plain pointer
 * mOpen. Close ends the strip.
 */
#include "scene/generated/DecalTrail.h"

#include "scene/generated/DecalLMesh.h"

#include <algorithm>

namespace Ro3 {

// At least one quad per decal is needed for progress, and the lower limit on the texture length
// prevents a division by zero.
DecalTrail::DecalTrail(DecalLMesh* mesh, int32_t quadsPerDecal, float halfWidth, float textureLength)
    : mMesh(mesh), mQuadsPerDecal(std::max(quadsPerDecal, 1)), mHalfWidth(halfWidth),
      mTextureLength(textureLength > 1e-6f ? textureLength : 1e-6f), mOpen(nullptr), mHasEdge(false),
      mLastPoint(0, 0, 0), mLastSide(1, 0, 0), mDistance(0.0f), mQuads(0), mNextCreationIndex(0)
{
}

DecalTrail::~DecalTrail() = default;

Decal* DecalTrail::StartDecal()
{
    // Neighbouring quads share an edge: 4 quads need 5 edges, so 10 vertices and 8 triangles.
    const int32_t vertices = 2 * (mQuadsPerDecal + 1);
    Ptr<Decal> decal(new Decal(vertices, 2 * mQuadsPerDecal, true, true));
    decal->CreationIndex = mNextCreationIndex++;
    decal->Open = true;
    mDecals.push_back(decal);
    if (mMesh != nullptr)
        mMesh->AddDecal(decal.Get());
    return decal.Get();
}

void DecalTrail::WriteEdge(Decal& decal, int32_t vertex, const Vector3f& point, const Vector3f& side,
                           const ColorRGBA& color, float u)
{
    const Vector3f offset = side * mHalfWidth;
    decal.GetVertices()->GetData()[vertex] = point - offset;
    decal.GetVertices()->GetData()[vertex + 1] = point + offset;
    decal.GetTextureCoordinates()->GetData()[vertex] = Vector2f(u, 0.0f);
    decal.GetTextureCoordinates()->GetData()[vertex + 1] = Vector2f(u, 1.0f);
    decal.GetNormals()->GetData()[vertex] = Vector3f(0.0f, 1.0f, 0.0f);
    decal.GetNormals()->GetData()[vertex + 1] = Vector3f(0.0f, 1.0f, 0.0f);
    decal.GetColors()->GetData()[vertex] = color;
    decal.GetColors()->GetData()[vertex + 1] = color;
}

void DecalTrail::AddPoint(const Vector3f& point, const Vector3f& side, const ColorRGBA& color)
{
    // One edge makes no quad, so the first point is only stored.
    if (!mHasEdge) {
        mHasEdge = true;
        mLastPoint = point;
        mLastSide = side;
        mLastColor = color;
        mDistance = 0.0f;
        return;
    }
    const float previousU = mDistance / mTextureLength;
    if (mOpen == nullptr || mOpen->GetVertexQuantity() >= 2 * (mQuadsPerDecal + 1)) {
        if (mOpen != nullptr)
            mOpen->Open = false;
        mOpen = StartDecal();
        // Repeating the last edge with its old u joins the decals without a gap.
        WriteEdge(*mOpen, 0, mLastPoint, mLastSide, mLastColor, previousU);
        mOpen->SetVertexQuantity(2);
    }
    mDistance += (point - mLastPoint).Length();
    const int32_t base = mOpen->GetVertexQuantity();
    WriteEdge(*mOpen, base, point, side, color, mDistance / mTextureLength);
    mOpen->SetVertexQuantity(base + 2);
    // Two triangles from the last edge (base - 2 left, base - 1 right) to
    // the new one, wound the same way.
    int32_t* indices = mOpen->GetIndices()->GetData() + mOpen->GetIndexQuantity();
    // With base 2 this gives 0, 2, 1 and 1, 2, 3.
    const int32_t quad[6] = {base - 2, base, base - 1, base - 1, base, base + 1};
    std::copy(quad, quad + 6, indices);
    mOpen->SetIndexQuantity(mOpen->GetIndexQuantity() + 6);
    mOpen->UpdateModelBound();
    mOpen->Changed = true;
    ++mQuads;
    mLastPoint = point;
    mLastSide = side;
    mLastColor = color;
}

void DecalTrail::Close()
{
    if (mOpen != nullptr)
        mOpen->Open = false;
    mOpen = nullptr;
    mHasEdge = false;
}

// Call this after the pre-draw pass, which reads Changed but leaves it set.
void DecalTrail::ClearChanged()
{
    for (const Ptr<Decal>& decal : mDecals)
        decal->Changed = false;
}

} // namespace Ro3
