/*
 * Checks how the mesh turns particle positions and sizes into quads. Instance data and the active
 * count are set first, then BuildQuads works out four corners per particle from the camera's right
 * and up axes.
 */
#include "effects/particles/ParticleQuadMesh.h"

#include <gtest/gtest.h>

namespace ParticleQuadMeshTestLocal {

using namespace Ro3;

TEST(ParticleQuadMesh, QuadCornersLieOnTheCameraAxes)
{
    struct Case {
        Vector3f right;
        Vector3f up;
        Vector3f corners[4];
    };
    // Centre (1, 2, 3), size 1: corners c - (r - u), c + (r + u), c + (r - u), c - (r + u).
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0), {{0, 3, 3}, {2, 3, 3}, {2, 1, 3}, {0, 1, 3}}},
        {Vector3f(0, 0, -1), Vector3f(0, 1, 0), {{1, 3, 4}, {1, 3, 2}, {1, 1, 2}, {1, 1, 4}}},
    };
    // In the second case r - u is (0, -1, -1), so the first corner is (1, 2, 3) minus that: (1, 3,
    // 4).
    for (const Case& c : cases) {
        Ptr<ParticleQuadMesh> mesh(new ParticleQuadMesh(3));
        mesh->GetInstanceData()[0].position = Vector3f(1, 2, 3);
        mesh->GetInstanceData()[0].size = 1.0f;
        mesh->SetActiveInstanceCount(1);
        mesh->BuildQuads(c.right, c.up);
        for (int corner = 0; corner < 4; ++corner)
            EXPECT_EQ(mesh->GetCorner(0, corner), c.corners[corner]) << corner;
    }
}

TEST(ParticleQuadMesh, CornersAreTakenRelativeToTheMeshAndScaledBySize)
{
    Ptr<ParticleQuadMesh> mesh(new ParticleQuadMesh(2));
    mesh->GetWorld().SetTranslate(Vector3f(10, 0, 0));
    mesh->GetInstanceData()[1].position = Vector3f(10, 0, 0);
    mesh->GetInstanceData()[1].size = 2.0f;
    mesh->SetActiveInstanceCount(2);
    mesh->BuildQuads(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    // The particle sits at the mesh's own translation, so its centre becomes zero and the corner
    // is 2 * (r + u).
    EXPECT_EQ(mesh->GetCorner(1, 1), Vector3f(2, 2, 0));
    EXPECT_EQ(mesh->GetCorner(1, 3), Vector3f(-2, -2, 0));
}

TEST(ParticleQuadMesh, ActiveCountSetsTheDrawnIndices)
{
    Ptr<ParticleQuadMesh> mesh(new ParticleQuadMesh(5));
    mesh->SetActiveInstanceCount(3);
    // Three quads take six indices and four vertices each: 18 and 12. A count above the capacity
    // is held to it, so 99 becomes 5.
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 18);
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 12);
    mesh->SetActiveInstanceCount(99);
    EXPECT_EQ(mesh->GetActiveInstanceCount(), 5);
}

} // namespace ParticleQuadMeshTestLocal
