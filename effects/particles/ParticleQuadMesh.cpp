/*
 * Turns instance records into camera-facing quads and draws them. The index buffer is filled once
 * for the full capacity, while the vertices are rewritten by BuildQuads whenever the records
 * change or the mesh is drawn with a camera. SetActiveInstanceCount decides how much of both
 * buffers is in use, so it has to be set before the quads are built. The last camera axes are kept
 * in the mesh's frame, which lets UpdateInstances rebuild without a camera.
 */
#include "effects/particles/ParticleQuadMesh.h"

#include "render/Renderer.h"
#include "scene/Camera.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ParticleQuadMesh, "Ro3.ParticleQuadMesh", LMesh);
RO3_REGISTER_FACTORY(ParticleQuadMesh);

namespace {

VertexInterface* QuadVertices(int32_t capacity)
{
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0,
                            VertexDeclaration::HINT_DYNAMIC_WRITE);
    return new VertexInterface(declaration.Get(), 4 * capacity);
}

// Applied to every size in the constructor so that records, corners, vertices and indices agree; a
// negative capacity becomes 0.
int32_t Held(int32_t capacity)
{
    return std::clamp(capacity, 0, ParticleQuadMesh::MAX_INSTANCES);
}

} // namespace

ParticleQuadMesh::ParticleQuadMesh()
    : mActiveCount(0), mFrameCount(1), mInverseFrameTime(0.0f), mSizeScale(1.0f), mBoundCentre(0, 0, 0),
      mRight(1, 0, 0), mUp(0, 1, 0)
{
}

ParticleQuadMesh::ParticleQuadMesh(int32_t capacity, int32_t frameCount)
    : LMesh(new IndexInterface(IndexBuffer::HINT_STATIC, 6 * Held(capacity)), QuadVertices(Held(capacity))),
      mInstances(static_cast<size_t>(Held(capacity))), mCorners(static_cast<size_t>(4 * Held(capacity))),
      mActiveCount(0), mFrameCount(std::max(frameCount, 1)), mInverseFrameTime(0.0f), mSizeScale(1.0f),
      mBoundCentre(0, 0, 0), mRight(1, 0, 0), mUp(0, 1, 0)
{
    const int32_t count = Held(capacity);
    if (VertexAccess* access = GetIndices()->GetIndexAccess(IndexInterface::WRITE, false)) {
        // Counter-clockwise seen from the camera.
        static const int32_t kOrder[6] = {0, 2, 1, 0, 3, 2};
        // Quad k uses vertices 4k to 4k + 3, so quad 1 gets 4, 6, 5, 4, 7, 6. Live particles are
        // packed to the front, so these indices need no later change.
        for (int32_t k = 0; k < count; ++k)
            for (int32_t j = 0; j < 6; ++j)
                *access->Get<int32_t>(6 * k + j) = 4 * k + kOrder[j];
        GetIndices()->ReleaseIndexAccess(access);
    }
    SetActiveInstanceCount(0);
}

ParticleQuadMesh::~ParticleQuadMesh() = default;

void ParticleQuadMesh::SetActiveInstanceCount(int32_t count)
{
    // Three active instances mean 12 vertices and 18 indices. A mesh made for loading may have no
    // buffers yet, hence the null tests.
    mActiveCount = std::clamp(count, 0, GetInstanceCapacity());
    if (GetVertices() != nullptr)
        GetVertices()->SetVertexQuantity(4 * mActiveCount);
    if (GetIndices() != nullptr)
        GetIndices()->SetIndexQuantity(6 * mActiveCount);
}

Vector3f ParticleQuadMesh::GetInstanceOrigin() const
{
    return GetWorld().GetTranslate();
}

void ParticleQuadMesh::UpdateInstances()
{
    const Matrix3f& rotation = GetWorld().GetMatrix();
    // The last camera's axes were kept in the mesh's frame: back to the world.
    BuildQuads(rotation * mRight, rotation * mUp);
    UpdateMS(false);
}

void ParticleQuadMesh::BuildQuads(const Vector3f& worldRight, const Vector3f& worldUp)
{
    const Matrix3f& rotation = GetWorld().GetMatrix();
    const Vector3f origin = GetWorld().GetTranslate();
    // The transpose undoes a rotation without the cost of a general inverse; this holds only while
    // the matrix is a pure rotation.
    const Matrix3f inverse = rotation.Transpose();
    mRight = inverse * worldRight;
    mUp = inverse * worldUp;
    const Vector3f a = mRight + mUp;
    const Vector3f b = mRight - mUp;
    for (int32_t k = 0; k < mActiveCount; ++k) {
        const ParticleInstance& instance = mInstances[k];
        const Vector3f centre = inverse * (instance.position - origin);
        // s is half the side of the quad. With size 0.5, scale 2 and a centre at 0, s is 1 and the
        // corners are (-1, 1), (1, 1), (1, -1) and (-1, -1) along right and up.
        const float s = instance.size * mSizeScale;
        mCorners[4 * k + 0] = centre - b * s;
        mCorners[4 * k + 1] = centre + a * s;
        mCorners[4 * k + 2] = centre + b * s;
        mCorners[4 * k + 3] = centre - a * s;
    }
    // The corners are already stored at this point, so GetCorner works even for a mesh without
    // vertices.
    VertexInterface* vertices = GetVertices();
    if (vertices == nullptr || mActiveCount == 0)
        return;
    if (VertexAccess* access =
            vertices->GetVertexAccess(VertexInterface::WRITE, VertexDeclaration::USAGE_POSITION, 0, 0,
                                      4 * mActiveCount, false)) {
        for (int32_t i = 0; i < 4 * mActiveCount; ++i)
            std::memcpy(access->GetElement(i), &mCorners[i], sizeof(Vector3f));
        vertices->ReleaseVertexAccess(access);
    }
}

Vector3f ParticleQuadMesh::GetCorner(int32_t instance, int32_t corner) const
{
    // A negative index becomes a huge unsigned one and fails the range test. Corners of inactive
    // instances still return their last values.
    const size_t index = static_cast<size_t>(4 * instance + corner);
    return index < mCorners.size() ? mCorners[index] : Vector3f(0, 0, 0);
}

void ParticleQuadMesh::Draw(Renderer* renderer, bool noCull)
{
    // Without a renderer or a camera the quads keep the axes of the last build.
    if (renderer != nullptr && renderer->GetCamera() != nullptr) {
        const Camera* camera = renderer->GetCamera();
        BuildQuads(camera->GetWorldRight(), camera->GetWorldUp());
    }
    if (mActiveCount > 0)
        LMesh::Draw(renderer, noCull);
}

} // namespace Ro3
