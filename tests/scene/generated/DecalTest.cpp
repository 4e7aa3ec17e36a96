// Decals, the decal meshes and trails of decal quads: what is copied when,
// what is left out, colour packing, and the stored records.
#include "scene/generated/Decal.h"

#include "core/objects/Stream.h"
#include "scene/CameraProjections.h"
#include "scene/SphereBV.h"
#include "scene/generated/DecalLMesh.h"
#include "scene/generated/DecalMesh.h"
#include "scene/generated/DecalTrail.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace DecalTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// Looks down -z from the origin; sees z from -1 to -1000.
Ptr<PerspectiveCamera> Eye()
{
    // With 90 degrees and an aspect of 1 the view reaches as far to each side as it is deep: 10
    // units either way at z = -10.
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 1000.0f);
    return camera;
}

// A one-quad decal centred at (x, 0, z), each vertex coloured.
Ptr<Decal> Quad(float x, float z, const ColorRGBA& color = ColorRGBA(1, 1, 1, 1))
{
    Ptr<Decal> decal(new Decal(4, 2, false, true));
    const Vector3f corners[4] = {Vector3f(x - 1, 0, z - 1), Vector3f(x + 1, 0, z - 1), Vector3f(x + 1, 0, z + 1),
                                 Vector3f(x - 1, 0, z + 1)};
    // Two triangles sharing the edge from 0 to 2, which is why four vertices need six indices.
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (int32_t i = 0; i < 4; ++i) {
        decal->GetVertices()->GetData()[i] = corners[i];
        // Each vertex gets its own coordinates, (3, 3.5) for vertex 3, so a copied value can be
        // traced back to its vertex.
        decal->GetTextureCoordinates()->GetData()[i] = Vector2f(float(i), float(i) + 0.5f);
        decal->GetColors()->GetData()[i] = color;
    }
    std::memcpy(decal->GetIndices()->GetData(), indices, sizeof(indices));
    // The arrays have a fixed capacity; these quantities say how much of it is in use and must
    // match what was written above.
    decal->SetVertexQuantity(4);
    decal->SetIndexQuantity(6);
    decal->UpdateMS(false);
    // The owner's signal that the arrays were rewritten. A mesh that has already copied the decal
    // ignores later edits until this is set.
    decal->Changed = true;
    return decal;
}

// Reads back what the mesh's vertex buffer holds now, not what its decals hold, so tests can tell
// a stale copy from a fresh one. The access is released before returning.
std::vector<Vector3f> Positions(DecalLMesh& mesh)
{
    std::vector<Vector3f> points;
    VertexInterface* vertices = mesh.GetVertices();
    VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, false);
    for (int32_t i = 0; i < vertices->GetVertexQuantity(); ++i)
        points.push_back(*access->Get<Vector3f>(i));
    vertices->ReleaseVertexAccess(access);
    return points;
}

// The same read-back for the indices, which are already offset to the mesh's shared vertices.
std::vector<int32_t> Indices(DecalLMesh& mesh)
{
    std::vector<int32_t> values;
    IndexInterface* indices = mesh.GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ, false);
    for (int32_t i = 0; i < indices->GetIndexQuantity(); ++i)
        values.push_back(*access->Get<int32_t>(i));
    indices->ReleaseIndexAccess(access);
    return values;
}

} // namespace

TEST(DecalLMesh, ColourChannelsAreClampedBeforePacking)
{
    struct Case {
        ColorRGBA color;
        bool rgba;
        uint8_t bytes[4];
    };
    // Scaling truncates: 0.5 · 255 = 127.5 gives 127. With rgba false, red and blue change places,
    // so the orange of the second case is stored as 0, 127, 255, 255.
    const Case cases[] = {
        {ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f), true, {255, 127, 0, 255}},
        {ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f), false, {0, 127, 255, 255}},
        // Past 1 saturates instead of wrapping round (1.01 x 255 is 257,
        // whose low byte is 1); below 0 and not a number give 0.
        {ColorRGBA(1.01f, -0.5f, 2.0f, 1.5f), true, {255, 0, 255, 255}},
        {ColorRGBA(std::nanf(""), 0.2f, 1.01f, 0.0f), false, {255, 51, 0, 0}},
    };
    for (const Case& c : cases) {
        const uint32_t packed = DecalLMesh::PackColor(c.color, c.rgba);
        uint8_t bytes[4];
        // Compares the bytes as they lie in memory, which is the order a vertex buffer is read in,
        // and not by shifting the number.
        std::memcpy(bytes, &packed, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bytes[i], c.bytes[i]) << "byte " << i << " of (" << c.color.r << ", " << c.color.g << ", "
                                            << c.color.b << ", " << c.color.a << ") rgba " << c.rgba;
    }
}

TEST(DecalLMesh, AddingCopiesNothingUntilThePreDrawPass)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(64, 32, 10, String(), false, true, 0));
    // The constructor attaches the controller that does the copying; a DecalMesh, further down,
    // has to be given one.
    ASSERT_EQ(mesh->GetControllerQuantity(), 1);
    Ptr<Decal> near = Quad(0, -10);
    mesh->AddDecal(near.Get());
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 0);
    EXPECT_FALSE(mesh->HasContent());

    Ptr<PerspectiveCamera> camera = Eye();
    // The controller's pre-draw pass does the culling and copying, so the buffers stay empty until
    // a camera is known.
    EXPECT_TRUE(mesh->GetController(0)->PreDraw(camera.Get()));
    EXPECT_TRUE(mesh->HasContent());
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 4);
    EXPECT_EQ(Indices(*mesh), (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_FALSE(near->NeedsUpload);
    EXPECT_TRUE(near->Changed) << "the meshes never clear the owner's flag";
}

TEST(DecalLMesh, NewestDecalComesFirstAndIndicesAreOffset)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(64, 32, 10, String(), false, true, 0));
    Ptr<Decal> first = Quad(0, -10);
    Ptr<Decal> second = Quad(5, -10);
    mesh->AddDecal(first.Get());
    mesh->AddDecal(second.Get());
    EXPECT_EQ(mesh->GetDecal(0), second.Get());
    EXPECT_EQ(mesh->GetDecal(1), first.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateBuffers(camera.Get());
    const std::vector<Vector3f> points = Positions(*mesh);
    ASSERT_EQ(points.size(), 8u);
    // The newer quad is centred at x = 5, so its first corner is (5 - 1, 0, -10 - 1). The older
    // quad follows from vertex 4, and its indices are raised by 4: 0, 2, 3 become 4, 6, 7.
    EXPECT_EQ(points[0], Vector3f(4, 0, -11));
    EXPECT_EQ(points[4], Vector3f(-1, 0, -11));
    EXPECT_EQ(Indices(*mesh), (std::vector<int32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // The bound covers both decals.
    EXPECT_TRUE(mesh->GetModelBound()->Contains(Vector3f(5.5f, 0, -10)));
    // The older quad spans x from -1 to 1 and the newer from 4 to 6, so a bound taken from just
    // one of them fails one of the two checks.
    EXPECT_TRUE(mesh->GetModelBound()->Contains(Vector3f(-0.5f, 0, -10)));
}

TEST(DecalLMesh, EmptyListOrEmptyDecalsDrawNothing)
{
    Ptr<PerspectiveCamera> camera = Eye();
    Ptr<DecalLMesh> mesh(new DecalLMesh(64, 32, 10, String(), false, false, 0));
    mesh->UpdateBuffers(camera.Get());
    EXPECT_FALSE(mesh->HasContent());

    Ptr<Decal> empty(new Decal(4, 2, false, false));
    // The bound is set by hand in front of the camera, so the decal is not left out for being out
    // of view but for having nothing to draw.
    empty->SetModelBound(new SphereBV(Vector3f(0, 0, -10), 1.0f));
    empty->Changed = true;
    mesh->AddDecal(empty.Get());
    mesh->UpdateBuffers(camera.Get());
    EXPECT_FALSE(mesh->HasContent());
    // Culled means left out of the last copy for whatever reason: out of view, empty, too big for
    // the room left, or with bad indices.
    EXPECT_TRUE(empty->Culled);
}

TEST(DecalLMesh, OverflowingDecalIsSkippedWhileALaterSmallerOneFits)
{
    // Room for 6 vertices: the big decal (8) does not fit, the quad does.
    Ptr<DecalLMesh> mesh(new DecalLMesh(6, 8, 10, String(), false, false, 0));
    Ptr<Decal> big(new Decal(8, 4, false, false));
    big->SetVertexQuantity(8);
    big->SetIndexQuantity(6);
    big->UpdateMS(false);
    // A bound in view is set by hand after UpdateMS, so that the lack of room is the only reason
    // to leave this decal out.
    big->SetModelBound(new SphereBV(Vector3f(0, 0, -10), 1.0f));
    big->Changed = true;
    Ptr<Decal> small = Quad(0, -20);
    // New decals go to the front, so adding the big one last makes it the first to be tried. The
    // loop has to pass over it and go on to the quad.
    mesh->AddDecal(small.Get());
    mesh->AddDecal(big.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateBuffers(camera.Get());
    EXPECT_TRUE(big->Culled);
    // The flag stays set on a decal that was not copied, so the mesh still knows that its data is
    // missing from the buffers.
    EXPECT_TRUE(big->NeedsUpload);
    EXPECT_FALSE(small->Culled);
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 4);
    EXPECT_EQ(Positions(*mesh)[0], Vector3f(-1, 0, -21));
}

TEST(DecalLMesh, UnchangedVisibleDecalsLeaveTheBuffersAlone)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(64, 32, 10, String(), false, false, 0));
    Ptr<Decal> decal = Quad(0, -10);
    mesh->AddDecal(decal.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateBuffers(camera.Get());
    // Clearing this is the owner's job. While it stays set, each UpdateBuffers would copy the
    // decal again and hide what is tested here.
    decal->Changed = false;
    // Rewritten without telling the mesh: the copy stays as it was.
    decal->GetVertices()->GetData()[0] = Vector3f(9, 9, 9);
    mesh->UpdateBuffers(camera.Get());
    EXPECT_TRUE(mesh->HasContent());
    EXPECT_EQ(Positions(*mesh)[0], Vector3f(-1, 0, -11));
    // The same edit is picked up as soon as the flag is set, so the old copy above was kept for
    // lack of a signal.
    decal->Changed = true;
    mesh->UpdateBuffers(camera.Get());
    EXPECT_EQ(Positions(*mesh)[0], Vector3f(9, 9, 9));
}

TEST(DecalLMesh, DecalCulledDuringARebuildIsCopiedWhenNextVisible)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(64, 32, 10, String(), false, false, 0));
    Ptr<Decal> ahead = Quad(0, -10);
    Ptr<Decal> behind = Quad(0, 10);
    mesh->AddDecal(ahead.Get());
    mesh->AddDecal(behind.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateBuffers(camera.Get());
    EXPECT_TRUE(behind->Culled);
    EXPECT_TRUE(behind->NeedsUpload);
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 4);
    // With both owner flags cleared, only NeedsUpload, left set on the culled decal, can cause the
    // copy after the camera turns.
    ahead->Changed = false;
    behind->Changed = false;

    // Turn round: only the decal behind is seen now, unchanged by its owner.
    camera->SetAxes(Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    // The decal that has come into view forces a rebuild, and the one now behind the camera drops
    // out: vertex 0 becomes the corner at z = 10 - 1 = 9.
    mesh->UpdateBuffers(camera.Get());
    EXPECT_FALSE(behind->Culled);
    EXPECT_FALSE(behind->NeedsUpload);
    EXPECT_EQ(Positions(*mesh)[0], Vector3f(-1, 0, 9));
    // The culling test gives the camera back its plane state.
    EXPECT_EQ(camera->GetPlaneState(), Eye()->GetPlaneState());
}

TEST(DecalLMesh, VertexColoursTexturesAndNormalsAreCopied)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(16, 8, 10, String("textures/skidmarks.dds"), true, true, 1));
    EXPECT_TRUE(mesh->HasTexture());
    LockableEffect* effect = mesh->GetTextureEffect();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetTextureQuantity(), 1);
    // Repeat wrapping matters because texture coordinates run past 1: to 3.5 in these quads, and
    // on along the length of a trail.
    EXPECT_EQ(effect->GetTexture(0)->GetTexParams().WrapS, TexParams::WM_REPEAT);
    EXPECT_EQ(effect->GetTexture(0)->GetTexParams().WrapT, TexParams::WM_REPEAT);
    Ptr<Decal> decal(new Decal(4, 2, true, true));
    Ptr<Decal> quad = Quad(0, -10, ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
    mesh->AddDecal(quad.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateBuffers(camera.Get());
    // Texture coordinates live in the effect's own vertex buffer, apart from positions and
    // colours. Both buffers are indexed by the same indices, so their vertex counts have to stay
    // equal.
    VertexInterface* own = effect->GetVertexData();
    EXPECT_EQ(own->GetVertexQuantity(), 4);
    VertexAccess* uv = own->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, false);
    EXPECT_EQ(*uv->Get<Vector2f>(3), Vector2f(3.0f, 3.5f));
    own->ReleaseVertexAccess(uv);
    VertexAccess* colors = mesh->GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_COLOR, 0, false);
    // The mesh stores colours with blue in the first byte, the rgba = false form of PackColor.
    EXPECT_EQ(*colors->Get<uint32_t>(0), DecalLMesh::PackColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f), false));
    mesh->GetVertices()->ReleaseVertexAccess(colors);
}

TEST(DecalLMesh, RemoveAllDecalsReleasesThemAndEmptiesTheBuffers)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(16, 8, 10, String("t.dds"), false, false, 0));
    Ptr<Decal> decal = Quad(0, -10);
    mesh->AddDecal(decal.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateBuffers(camera.Get());
    // Taken while the mesh holds its reference. The local pointer keeps the decal alive
    // afterwards, so the count can still be read and must be lower by exactly one.
    const int32_t held = decal->GetReferenceCount();
    mesh->RemoveAllDecals();
    EXPECT_EQ(decal->GetReferenceCount(), held - 1);
    EXPECT_EQ(mesh->GetDecalQuantity(), 0);
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 0);
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 0);
    // The effect's buffer has to be emptied along with the mesh's own, or the two would disagree
    // on the vertex count.
    EXPECT_EQ(mesh->GetTextureEffect()->GetVertexData()->GetVertexQuantity(), 0);
    mesh->UpdateBuffers(camera.Get());
    EXPECT_FALSE(mesh->HasContent());
}

TEST(DecalLMesh, DecalWithIndicesOutsideItsVerticesIsNotCopied)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(16, 8, 10, String(), false, false, 0));
    Ptr<Decal> bad = Quad(0, -10);
    // The quad has vertices 0 to 3, so index 7 is out of range. Once offset into the shared buffer
    // it could point at another decal's vertices, so the whole decal is left out.
    bad->GetIndices()->GetData()[2] = 7;
    mesh->AddDecal(bad.Get());
    Ptr<PerspectiveCamera> camera = Eye();
    mesh->UpdateBuffers(camera.Get());
    EXPECT_TRUE(bad->Culled);
    EXPECT_FALSE(mesh->HasContent());
}

TEST(DecalLMesh, RecordKeepsTheListAndOptions)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(16, 8, 7, String(), true, true, 0));
    mesh->SetName("racingLines");
    Ptr<Decal> first = Quad(0, -10);
    Ptr<Decal> second = Quad(3, -10);
    // The creation indices serve as labels here, to recognise each decal after loading.
    first->CreationIndex = 1;
    second->CreationIndex = 2;
    mesh->AddDecal(first.Get());
    mesh->AddDecal(second.Get());
    Ptr<Object> loaded = LoadOne(SaveOne(mesh.Get()));
    DecalLMesh* copy = As<DecalLMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMaxDecalQuantity(), 7);
    EXPECT_TRUE(copy->UsesNormals());
    EXPECT_TRUE(copy->UsesVertexColor());
    EXPECT_FALSE(copy->HasTexture());
    ASSERT_EQ(copy->GetDecalQuantity(), 2);
    // The list comes back in the same order, newest first, unlike the DecalMesh record tested
    // further down.
    EXPECT_EQ(copy->GetDecal(0)->CreationIndex, 2u);
    EXPECT_EQ(copy->GetDecal(1)->CreationIndex, 1u);
    EXPECT_EQ(copy->GetDecal(1)->GetVertices()->GetData()[2], Vector3f(1, 0, -9));
}

TEST(Decal, RecordRoundTripsItsFlagsAndArrays)
{
    Ptr<Decal> decal = Quad(2, -4, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    decal->CreationIndex = 42;
    decal->Open = true;
    decal->NeedsUpload = false;
    // Set on the source so that a false in the copy shows the flag is not part of the record.
    decal->Culled = true;
    std::vector<uint8_t> bytes = SaveOne(decal.Get());
    Ptr<Object> loaded = LoadOne(bytes);
    Decal* copy = As<Decal>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CreationIndex, 42u);
    EXPECT_TRUE(copy->Open);
    EXPECT_TRUE(copy->Changed);
    EXPECT_FALSE(copy->NeedsUpload);
    EXPECT_FALSE(copy->Culled) << "not stored";
    EXPECT_EQ(copy->GetVertexQuantity(), 4);
    EXPECT_EQ(copy->GetIndexQuantity(), 6);
    EXPECT_EQ(copy->GetColors()->GetData()[3].b, 0.75f);
    EXPECT_EQ(copy->GetTextureCoordinates()->GetData()[1], Vector2f(1.0f, 1.5f));
    Stream stream;
    // The loaded decal would write a record of the same size, so the flag that was not stored
    // takes no room either.
    EXPECT_EQ(decal->GetDiskUsed(stream) - copy->GetDiskUsed(stream), 0);
}

TEST(DecalTrail, QuadsAlongACurveRollOverIntoNewDecals)
{
    Ptr<DecalLMesh> mesh(new DecalLMesh(256, 128, 10, String("t.dds"), true, true, 0));
    // Four quads per decal, half a width of 0.5 to each side, and one texture repeat every 2 units
    // of length.
    DecalTrail trail(mesh.Get(), 4, 0.5f, 2.0f);
    // Eleven points on a quarter circle of radius 10: ten quads.
    const int32_t points = 11;
    for (int32_t i = 0; i < points; ++i) {
        const float angle = 0.5f * 3.14159265f * float(i) / float(points - 1);
        const Vector3f centre(10.0f * std::cos(angle), 0.0f, -10.0f * std::sin(angle));
        // The unit vector from the arc's centre outward, at right angles to the direction of
        // travel; the trail's two edges lie along it on either side of the point.
        const Vector3f side(std::cos(angle), 0.0f, -std::sin(angle));
        // The first point makes no quad, as a quad needs an edge at each end.
        trail.AddPoint(centre, side, ColorRGBA(1, 1, 1, 1));
    }
    EXPECT_EQ(trail.GetQuadQuantity(), 10);
    const std::vector<Ptr<Decal>>& decals = trail.GetDecals();
    ASSERT_EQ(decals.size(), 3u);
    EXPECT_EQ(mesh->GetDecalQuantity(), 3);
    // Four quads have five edges of two vertices, so 10 vertices and 4 · 6 = 24 indices. The ten
    // quads split into 4, 4 and 2, which leaves three edges, or 6 vertices, in the last decal.
    EXPECT_EQ(decals[0]->GetVertexQuantity(), 10);
    EXPECT_EQ(decals[0]->GetIndexQuantity(), 24);
    EXPECT_EQ(decals[2]->GetVertexQuantity(), 6);
    // A full decal is closed and the next quad opens a new one; only the newest decal is still
    // open to more quads.
    EXPECT_FALSE(decals[0]->Open);
    EXPECT_FALSE(decals[1]->Open);
    EXPECT_TRUE(decals[2]->Open);
    EXPECT_LT(decals[0]->CreationIndex, decals[1]->CreationIndex);
    // A new decal starts from the last edge of the one before.
    for (size_t d = 1; d < decals.size(); ++d) {
        const Decal& before = *decals[d - 1];
        // The last two vertices are the closing edge: with 10 vertices these are 8 and 9.
        // Repeating them at the start of the next decal leaves no gap between the two.
        const int32_t last = before.GetVertexQuantity() - 2;
        EXPECT_EQ(decals[d]->GetVertices()->GetData()[0], before.GetVertices()->GetData()[last]);
        EXPECT_EQ(decals[d]->GetVertices()->GetData()[1], before.GetVertices()->GetData()[last + 1]);
        // The texture coordinate is carried over with the edge, so the pattern does not jump where
        // one decal ends and the next begins.
        EXPECT_EQ(decals[d]->GetTextureCoordinates()->GetData()[0],
                  before.GetTextureCoordinates()->GetData()[last]);
    }
    // v spans the band across the trail; u grows with the distance along it.
    const float chord = 2.0f * 10.0f * std::sin(0.25f * 3.14159265f / 10.0f);
    // Kept outside the loop over decals, so u must go on rising from one decal to the next.
    // Starting at -1 lets the first edge pass with u = 0.
    float previousU = -1.0f;
    for (const Ptr<Decal>& decal : decals) {
        // Vertices come in pairs, left then right, one pair for each edge, hence the step of 2.
        for (int32_t v = 0; v < decal->GetVertexQuantity(); v += 2) {
            const Vector2f left = decal->GetTextureCoordinates()->GetData()[v];
            const Vector2f right = decal->GetTextureCoordinates()->GetData()[v + 1];
            EXPECT_EQ(left.y, 0.0f);
            EXPECT_EQ(right.y, 1.0f);
            EXPECT_EQ(left.x, right.x);
            EXPECT_GE(left.x, previousU);
            previousU = left.x;
            const Vector3f across = decal->GetVertices()->GetData()[v + 1] - decal->GetVertices()->GetData()[v];
            EXPECT_NEAR(across.Length(), 1.0f, 1e-5f);
        }
    }
    // Length is summed over straight chords: 20 · sin(π / 40) is about 1.569, so ten of them over
    // 2 give 7.846. The true arc would give 7.854, outside the tolerance.
    EXPECT_NEAR(previousU, 10.0f * chord / 2.0f, 1e-3f);
    // Every quad is drawn once the camera sees the whole arc.
    Ptr<PerspectiveCamera> camera = Eye();
    camera->SetLocation(Vector3f(5, 20, 5));
    // The third axis is the view direction, here straight down. From a height of 20 the view
    // covers 20 units to each side of (5, 5), which takes in the whole arc.
    camera->SetAxes(Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    mesh->UpdateBuffers(camera.Get());
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 60);
    // Edges shared between decals are stored twice, so there are 26 vertices where one unbroken
    // strip of ten quads would need 22.
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 10 + 10 + 6);
}

TEST(DecalMesh, ControllerAppendsVisibleDecalsAndDropsTheOldestHiddenClosedOne)
{
    // The limit is 2, yet four decals are added: AddDecal takes them all, and it is the controller
    // that brings the number down.
    Ptr<DecalMesh> mesh(new DecalMesh(64, 32, 2, false, true));
    mesh->AttachController(new DecalMeshController());
    // CreationIndex: 0 open and hidden, 1 hidden, 2 hidden, 3 seen.
    Ptr<Decal> open = Quad(0, 10);
    open->Open = true;
    Ptr<Decal> oldHidden = Quad(3, 10);
    oldHidden->CreationIndex = 1;
    Ptr<Decal> newHidden = Quad(6, 10);
    newHidden->CreationIndex = 2;
    Ptr<Decal> seen = Quad(0, -10);
    seen->CreationIndex = 3;
    // AddDecal puts each one at the front, so the list ends up as open, oldHidden, newHidden,
    // seen.
    for (Decal* decal : {seen.Get(), newHidden.Get(), oldHidden.Get(), open.Get()})
        mesh->AddDecal(decal);
    Ptr<PerspectiveCamera> camera = Eye();
    // This controller returns false even though it has appended a quad, unlike the one a
    // DecalLMesh brings along.
    EXPECT_FALSE(mesh->GetController(0)->PreDraw(camera.Get()));
    EXPECT_EQ(mesh->GetVertexQuantity(), 4);
    EXPECT_EQ(mesh->GetIndexQuantity(), 6);
    EXPECT_EQ(mesh->GetVertices()->GetData()[0], Vector3f(-1, 0, -11));
    // One decal goes per pass. Among those both hidden and closed, oldHidden has the lowest
    // creation index; the open one is older still but is spared.
    EXPECT_EQ(mesh->GetDecalQuantity(), 3u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_NE(mesh->GetDecal(i), oldHidden.Get());
    // A second pass from the same view drops newHidden, the remaining hidden and closed decal, and
    // reaches the limit of 2.
    mesh->GetController(0)->PreDraw(camera.Get());
    EXPECT_EQ(mesh->GetDecalQuantity(), 2u);
    // Only open or seen decals are left: nothing more goes.
    mesh->GetController(0)->PreDraw(camera.Get());
    EXPECT_EQ(mesh->GetDecalQuantity(), 2u);
    EXPECT_EQ(mesh->GetDecal(0), open.Get());
    EXPECT_EQ(mesh->GetDecal(1), seen.Get());
}

TEST(DecalMesh, DecalThatDoesNotFitIsSkipped)
{
    Ptr<DecalMesh> mesh(new DecalMesh(6, 8, 10, false, false));
    Ptr<Decal> first = Quad(0, -10);
    Ptr<Decal> second = Quad(0, -10);
    // Appended directly, without the list, the controller or a camera. The second quad would need
    // 8 vertices where there is room for 6, so it adds neither vertices nor indices, while the 24
    // index places would have been enough.
    mesh->AppendDecal(first.Get());
    mesh->AppendDecal(second.Get());
    EXPECT_EQ(mesh->GetVertexQuantity(), 4);
    EXPECT_EQ(mesh->GetIndexQuantity(), 6);
}

TEST(DecalMesh, SavingAndLoadingReversesTheList)
{
    Ptr<DecalMesh> mesh(new DecalMesh(16, 8, 5, false, false));
    for (uint32_t i = 0; i < 3; ++i) {
        Ptr<Decal> decal = Quad(float(i), -10);
        decal->CreationIndex = i;
        mesh->AddDecal(decal.Get());
    }
    // Front first: 2, 1, 0.
    Ptr<Object> loaded = LoadOne(SaveOne(mesh.Get()));
    DecalMesh* copy = As<DecalMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetMaxDecalQuantity(), 5u);
    ASSERT_EQ(copy->GetDecalQuantity(), 3u);
    // The copy reads 0, 1, 2 from the front, the reverse of the saved list. Code that relies on
    // newest first must not assume that order after a load.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(copy->GetDecal(i)->CreationIndex, uint32_t(i));
    Stream stream;
    EXPECT_EQ(copy->GetDiskUsed(stream), mesh->GetDiskUsed(stream));
}

TEST(DecalMesh, StoredDecalCountPastTheRecordFailsTheLoad)
{
    // The limit of 5 is chosen so that it forms, with the count of 1 after it, an eight-byte
    // pattern to search for in the record.
    Ptr<DecalMesh> mesh(new DecalMesh(4, 2, 5, false, false));
    Ptr<Decal> decal = Quad(0, -10);
    mesh->AddDecal(decal.Get());
    std::vector<uint8_t> bytes = SaveObjects({mesh.Get()});
    // The decal count follows the maximum (5) in the record.
    const uint8_t pattern[8] = {5, 0, 0, 0, 1, 0, 0, 0};
    auto found = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
    // Stops here if the pattern is missing, since the write below would otherwise go past the end
    // of the bytes.
    ASSERT_NE(found, bytes.end());
    // Still positive as a signed 32-bit number, so a test for negative counts alone would let it
    // through.
    const int32_t huge = 0x10000000;
    std::memcpy(&*(found + 4), &huge, 4);
    LogCapture log;
    EXPECT_FALSE(LoadObjects(bytes).loaded);
    // The message ties the failure to the decal count's own load step and not to some later error
    // in reading the record.
    EXPECT_TRUE(log.Contains(std::string("DecalMesh::Load")));
}

} // namespace DecalTestLocal
