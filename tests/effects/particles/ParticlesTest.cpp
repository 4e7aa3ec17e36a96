/*
 * Builds billboard meshes from small arrays and compares the generated corners, texture
 * coordinates, colours and index counts with values worked out by hand. A test fills a mesh with
 * positions and sizes, picks a mode and any extra arrays, and then calls GenerateQuads with a
 * fixed camera; results are read only after that call. The camera looks straight down -z with its
 * axes along x and y, which keeps the expected corners simple. The last test saves a mesh, loads
 * it and compares the fields.
 */
#include "effects/particles/Particles.h"

#include "core/objects/Stream.h"
#include "scene/CameraProjections.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace ParticlesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Copies the values into a new[] buffer and hands it to the array object; it isn't deleted here.
// The count and the buffer both come from the vector's size, so they can't disagree.
Ptr<Vector3fArray> Points(const std::vector<Vector3f>& values)
{
    auto* data = new Vector3f[values.size()];
    std::copy(values.begin(), values.end(), data);
    return Ptr<Vector3fArray>(new Vector3fArray(static_cast<int32_t>(values.size()), data, 0));
}

Ptr<FloatArray> Floats(const std::vector<float>& values)
{
    auto* data = new float[values.size()];
    std::copy(values.begin(), values.end(), data);
    return Ptr<FloatArray>(new FloatArray(static_cast<int32_t>(values.size()), data, 0));
}

// At z = 10 looking down -z, right +x, up +y.
Ptr<PerspectiveCamera> Camera()
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(60.0f, 1.0f, 1.0f, 100.0f);
    camera->SetFrame(Vector3f(0, 0, 10), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
    camera->UpdateGS(0.0);
    return camera;
}

// Index 0 to 3 gives the corners of the first particle's quad. GenerateQuads must have run before.
Vector3f Corner(const Particles& mesh, int32_t index)
{
    return mesh.GetVertices()->GetData()[index];
}

} // namespace

TEST(Particles, FacingQuadIsASquareOfSideTwoAlongTheCameraAxes)
{
    Ptr<Particles> mesh(new Particles(Points({Vector3f(1, 2, 3)}), Floats({1.0f})));
    mesh->GenerateQuads(*Camera());
    // The size is half a side: 1 to each side of (1, 2) spans x from 0 to 2 and y from 1 to 3. The
    // corners run from top left, clockwise as the camera sees them, at the particle's own depth.
    const Vector3f expected[4] = {Vector3f(0, 3, 3), Vector3f(2, 3, 3), Vector3f(2, 1, 3), Vector3f(0, 1, 3)};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Corner(*mesh, i), expected[i]) << i;
    // Two triangles of three indices for each quad drawn.
    EXPECT_EQ(mesh->GetBuiltIndexCount(), 6);
}

TEST(Particles, AxisBillboardsRunAlongTheirAxis)
{
    Ptr<Particles> mesh(new Particles(Points({Vector3f(0, 0, 0)}), Floats({1.0f})));
    mesh->SetMode(Particles::MODE_AXIS);
    // The temporary Ptr lets go at the end of this statement, so the mesh must have taken its own
    // reference by then.
    mesh->SetSecondPoints(Points({Vector3f(0, 1, 0)}).Get());
    mesh->GenerateQuads(*Camera());
    // Axis (0, 1, 0) of length 1 stretched to 2; side = axis × toCamera = (1, 0, 0).
    EXPECT_EQ(Corner(*mesh, 0), Vector3f(-1, -2, 0));
    // In this mode the corners start at the bottom left and go up along the axis first, unlike the
    // facing quad, which starts at the top.
    EXPECT_EQ(Corner(*mesh, 1), Vector3f(-1, 2, 0));
    EXPECT_EQ(Corner(*mesh, 2), Vector3f(1, 2, 0));
    EXPECT_EQ(Corner(*mesh, 3), Vector3f(1, -2, 0));
}

TEST(Particles, StretchedParticleWhoseSecondPointIsBehindTheCameraIsNotDrawn)
{
    Ptr<Particles> mesh(new Particles(Points({Vector3f(0, 0, 0), Vector3f(1, 0, 0)}), Floats({1.0f, 1.0f})));
    mesh->SetMode(Particles::MODE_STRETCHED);
    // The first particle's second point, at z = 20, lies behind the camera at z = 10; the second
    // particle's is in view. Only one quad is left, so 6 indices are expected, not 12.
    mesh->SetSecondPoints(Points({Vector3f(0, 0, 20), Vector3f(1, 0.1f, 0)}).Get());
    mesh->GenerateQuads(*Camera());
    EXPECT_EQ(mesh->GetBuiltIndexCount(), 6);
}

TEST(Particles, ParticleAtRestUnderAStillCameraGetsAPlainQuad)
{
    Ptr<Particles> mesh(new Particles(Points({Vector3f(0, 0, 0)}), Floats({0.5f})));
    mesh->SetMode(Particles::MODE_STRETCHED_PREVIOUS);
    mesh->SetSecondPoints(Points({Vector3f(0, 0, 0)}).Get());
    Ptr<PerspectiveCamera> camera = Camera();
    mesh->GenerateQuads(*camera);
    // The second build sees the same camera as the first, and the two points are equal, so neither
    // camera nor particle motion gives a direction to stretch along. The quad must still come out
    // with its full size.
    mesh->GenerateQuads(*camera);
    EXPECT_EQ(mesh->GetBuiltIndexCount(), 6);
    // Long axis -right, short axis up, half-size 0.5.
    EXPECT_EQ(Corner(*mesh, 0), Vector3f(-0.5f, 0.5f, 0));
    EXPECT_EQ(Corner(*mesh, 2), Vector3f(0.5f, -0.5f, 0));
}

TEST(Particles, FramesPickAtlasCellsAndOneFrameARowLeavesCoordinatesAlone)
{
    for (int32_t perRow : {1, 4}) {
        Ptr<Particles> mesh(new Particles(Points({Vector3f(0, 0, 0)}), Floats({1.0f})));
        // The value 9 lies outside any cell used here, so a coordinate that was left alone is easy
        // to tell from one that was written.
        auto* coordinates = new Vector2f[4]{Vector2f(9, 9), Vector2f(9, 9), Vector2f(9, 9), Vector2f(9, 9)};
        mesh->SetTextureCoordinates(new Vector2fArray(4, coordinates));
        auto* frames = new int32_t[1]{6};
        mesh->SetFrames(new IntArray(1, frames));
        mesh->SetFrameLayout(perRow, 0.25f, 0.5f);
        mesh->GenerateQuads(*Camera());
        const Vector2f first = mesh->GetTextureCoordinates()->GetData()[0];
        if (perRow == 1) {
            EXPECT_EQ(first, Vector2f(9, 9));
        } else {
            // Frame 6 of 4 a row: column 2, row 1.
            EXPECT_EQ(first, Vector2f(0.5f, 1.0f));
            // Cells are 0.25 wide and 0.5 high, so column 2 spans 0.5 to 0.75 and row 1 spans 0.5
            // to 1. Corner 0 takes the larger v, and corner 2 is the one diagonally across.
            EXPECT_EQ(mesh->GetTextureCoordinates()->GetData()[2], Vector2f(0.75f, 0.5f));
        }
    }
}

TEST(Particles, ColoursFollowTheRampAndAlpha)
{
    Ptr<Particles> mesh(new Particles(Points({Vector3f(0, 0, 0)}), Floats({1.0f})));
    mesh->SetColorRamp(ColorRGB(0, 0, 0), ColorRGB(1, 0.5f, 0));
    mesh->SetRamps(Floats({0.5f}).Get());
    mesh->SetAlphas(Floats({0.5f}).Get());
    mesh->SetPremultiply(true);
    mesh->GenerateQuads(*Camera());
    // The ramp at 0.5 gives (0.5, 0.25, 0), and premultiplying by the alpha of 0.5 halves that to
    // (0.25, 0.125, 0). The alpha itself is not multiplied. Reading the fourth vertex shows that
    // the colour reaches the quad's last corner.
    const ColorRGBA colour = mesh->GetColors()->GetData()[3];
    EXPECT_FLOAT_EQ(colour.r, 0.25f);
    EXPECT_FLOAT_EQ(colour.g, 0.125f);
    EXPECT_FLOAT_EQ(colour.a, 0.5f);
}

TEST(Particles, AMeshWithoutPositionsBuildsNothingInEveryMode)
{
    Ptr<Particles> mesh(new Particles());
    // An active count with no arrays behind it: a build that went by the count alone would read
    // positions that don't exist.
    mesh->SetActiveCount(5);
    for (int32_t mode = 0; mode <= 4; ++mode) {
        mesh->SetMode(mode);
        mesh->GenerateQuads(*Camera());
        EXPECT_EQ(mesh->GetBuiltIndexCount(), 0) << mode;
    }
}

TEST(Particles, RecordKeepsScaleCountPositionsAndSizes)
{
    Ptr<Particles> mesh(new Particles(Points({Vector3f(1, 2, 3), Vector3f(4, 5, 6)}), Floats({0.5f, 2.0f})));
    mesh->SetName("sparks");
    mesh->SetSizeScale(1.5f);
    // One of two particles is active, yet both must be stored; the checks below read the second
    // one back.
    mesh->SetActiveCount(1);
    // Against a plain triangle mesh of the same name: the record's header
    // names the type.
    Ptr<TriMesh> plain(new TriMesh());
    plain->SetName("sparks");
    Stream stream;
    // The shared name cancels out and the difference in type names is taken off, so 20 is what
    // this type adds to the record of a triangle mesh.
    EXPECT_EQ(mesh->GetDiskUsed(stream) - plain->GetDiskUsed(stream) -
                  static_cast<int32_t>(strlen("Ro3.Particles") - strlen("Ro3.TriMesh")),
              20);
    const std::vector<uint8_t> bytes = SaveOne(mesh.Get());
    ASSERT_FALSE(bytes.empty());
    Ptr<Object> loaded = LoadOne(bytes);
    auto* copy = As<Particles>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSizeScale(), 1.5f);
    EXPECT_EQ(copy->GetActiveCount(), 1);
    ASSERT_NE(copy->GetPositions(), nullptr);
    EXPECT_EQ(copy->GetPositions()->GetData()[1], Vector3f(4, 5, 6));
    EXPECT_EQ(copy->GetSizes()->GetData()[1], 2.0f);
}

} // namespace ParticlesTestLocal
