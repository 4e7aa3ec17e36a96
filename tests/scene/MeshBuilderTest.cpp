// Boxes from the mesh builder, the drawable box that follows its box, and a
// box scene drawn by the null and the recording renderer.
#include "scene/MeshBuilder.h"

#include "render/states/AlphaState.h"
#include "render/NullRenderer.h"
#include "render/RecordingRenderer.h"
#include "render/states/ZBufferState.h"
#include "scene/BoxBV.h"
#include "scene/CameraProjections.h"
#include "scene/DrawableBoxBV.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace MeshBuilderTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

using VD = VertexDeclaration;

// Copies the indices out of the mesh. The access is only borrowed: each value is read before
// ReleaseIndexAccess hands it back.
std::vector<int32_t> Indices(LMesh& mesh)
{
    std::vector<int32_t> values;
    VertexAccess* access = mesh.GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    for (int32_t i = 0; i < mesh.GetIndices()->GetIndexQuantity(); ++i)
        values.push_back(*access->Get<int32_t>(i));
    mesh.GetIndices()->ReleaseIndexAccess(access);
    return values;
}

// Reads the position of vertex i. The three floats are copied into a vector before the release,
// because the pointer from Get belongs to the access.
Vector3f Position(LMesh& mesh, int32_t i)
{
    VertexAccess* access = mesh.GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    const float* values = access->Get<float>(i);
    const Vector3f point(values[0], values[1], values[2]);
    mesh.GetVertices()->ReleaseVertexAccess(access);
    return point;
}

} // namespace

TEST(MeshBuilder, BoxCornersTrianglesAndBound)
{
    MeshBuilder builder;
    // The arguments are half extents measured from the centre, so corner 0 lies at (-1, -2, -3)
    // and the full box is 2 by 4 by 6.
    Ptr<LMesh> box = builder.Box(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(box->GetVertices()->GetVertexQuantity(), 8);
    EXPECT_EQ(Position(*box, 0), Vector3f(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(Position(*box, 2), Vector3f(1.0f, 2.0f, -3.0f));
    EXPECT_EQ(Position(*box, 7), Vector3f(-1.0f, 2.0f, 3.0f));
    const std::vector<int32_t> indices = Indices(*box);
    // Six faces of two triangles with three indices each make 36.
    ASSERT_EQ(indices.size(), 36u);
    // The two triangles of the first face share the diagonal from corner 0 to corner 2.
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 6), (std::vector<int32_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(std::vector<int32_t>(indices.end() - 3, indices.end()), (std::vector<int32_t>{6, 3, 7}));
    // The bound reaches the corners: the square root of 1 + 4 + 9 = 14.
    EXPECT_NEAR(box->GetModelBound()->GetRadius(), std::sqrt(14.0f), 1e-4f);
    // A builder with no options set writes neither normals nor an effect; the next test switches
    // them on.
    EXPECT_EQ(box->GetEffects().GetQuantity(), 0);
    EXPECT_FALSE(box->GetVertices()->HasElement(VD::USAGE_NORMAL, 0));
}

TEST(MeshBuilder, OptionsReverseTransformAndAddElements)
{
    MeshBuilder builder;
    // Options are builder state and shape the boxes built after them, so they are all set before
    // Box is called.
    builder.SetReversedWinding(true);
    builder.SetNormals(true);
    builder.SetVertexColors(true);
    builder.SetTextureCoordinates(true);
    builder.GetTransform().SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    Ptr<LMesh> box = builder.Box(1.0f, 1.0f, 1.0f);
    const std::vector<int32_t> indices = Indices(*box);
    // Reversing swaps the last two indices of a triangle: 0, 2, 1 turns into 0, 1, 2.
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 3), (std::vector<int32_t>{0, 1, 2}));
    // The builder's transform is applied to the vertices themselves: corner 6 moves from x = 1 to
    // x = 11, and the model bound moves with it.
    EXPECT_EQ(Position(*box, 6), Vector3f(11.0f, 1.0f, 1.0f));
    EXPECT_NEAR(box->GetModelBound()->GetCenter().x, 10.0f, 1e-5f);
    ASSERT_TRUE(box->GetVertices()->HasElement(VD::USAGE_COLOR, 0));
    VertexAccess* normals = box->GetVertices()->GetVertexAccess(VertexInterface::READ, VD::USAGE_NORMAL, 0, true);
    ASSERT_NE(normals, nullptr);
    // The translation does not bend the normals; they stay unit length.
    EXPECT_NEAR(normals->Get<float>(6)[0], 1.0f / std::sqrt(3.0f), 1e-6f);
    box->GetVertices()->ReleaseVertexAccess(normals);
    // Texture coordinates do not join the mesh's own vertices; they come in the vertex data of one
    // effect, which is why they are read through GetEffect(0).
    ASSERT_EQ(box->GetEffects().GetQuantity(), 1);
    VertexInterface* uvs = box->GetEffect(0)->GetVertexData();
    VertexAccess* coordinates = uvs->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, true);
    EXPECT_EQ(coordinates->Get<float>(0)[0], 0.25f);
    EXPECT_EQ(coordinates->Get<float>(5)[1], 1.0f);
    uvs->ReleaseVertexAccess(coordinates);
}

TEST(DrawableBoxBV, TheMeshFollowsTheBox)
{
    Ptr<DrawableBoxBV> box(new DrawableBoxBV());
    ASSERT_NE(box->GetBoxMesh(), nullptr);
    // A new drawable box already has its mesh, with the same triangles as a builder box of half
    // extent 1.
    EXPECT_EQ(Indices(*box->GetBoxMesh()).size(), 36u);
    MeshBuilder builder;
    EXPECT_EQ(Indices(*box->GetBoxMesh()), Indices(*builder.Box(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(Position(*box->GetBoxMesh(), 6), Vector3f(1.0f, 1.0f, 1.0f));
    // Corner 6 is centre plus half extent on each axis, so x becomes 5 + 1 = 6.
    box->SetCenter(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(Position(*box->GetBoxMesh(), 6), Vector3f(6.0f, 1.0f, 1.0f));
    // SetRadius on a box sets each half extent and not the distance to the corner: corner 0
    // becomes (5 - 2, -2, -2).
    box->SetRadius(2.0f);
    EXPECT_EQ(Position(*box->GetBoxMesh(), 0), Vector3f(3.0f, -2.0f, -2.0f));

    Ptr<DrawableBoxBV> moved(new DrawableBoxBV());
    Transform transform;
    transform.SetTranslate(Vector3f(0.0f, 10.0f, 0.0f));
    // The result goes into another drawable box, whose mesh must follow as well: corner 0 moves
    // from y = -2 to y = 8.
    box->TransformBy(transform, *moved);
    EXPECT_EQ(Position(*moved->GetBoxMesh(), 0), Vector3f(3.0f, 8.0f, -2.0f));

    // Grown by a box it holds it stays; grown by one that holds it, it takes it.
    Ptr<BoxBV> inner(new BoxBV());
    inner->SetCenter(Vector3f(5.0f, 0.0f, 0.0f));
    box->GrowToContain(*inner);
    // GetRadius answers the distance from centre to corner, the square root of 4 + 4 + 4, although
    // SetRadius was given 2. The unchanged value shows that the inner box, half extent 1 at the
    // same centre, added nothing.
    EXPECT_EQ(box->GetRadius(), std::sqrt(12.0f));
    Ptr<BoxBV> outer(new BoxBV());
    outer->SetRadius(50.0f);
    // The outer box spans -50 to 50 and holds the box at x = 3 to 7, so its centre and extents are
    // taken over as they are instead of a merged box being fitted.
    box->GrowToContain(*outer);
    EXPECT_EQ(box->GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Position(*box->GetBoxMesh(), 6), Vector3f(50.0f, 50.0f, 50.0f));
}

namespace {

// A hardware copy that counts the uploads it receives.
class CountingVertexBuffer : public FakeHardwareVertexBuffer {
public:
    using FakeHardwareVertexBuffer::FakeHardwareVertexBuffer;
    // Counts the call and then lets the base class do the copy, so the box under test sees an
    // ordinary hardware buffer.
    bool CopyDataFrom(VertexBuffer* source, bool useActive, bool quiet) override
    {
        ++uploads;
        return FakeHardwareVertexBuffer::CopyDataFrom(source, useActive, quiet);
    }
    int32_t uploads = 0;
};

// Hangs a counting buffer with room for the eight corners on the box's vertices. Attaching it
// uploads nothing by itself; a later test expects a count of 0 right after this call and a fit.
Ptr<CountingVertexBuffer> AttachCounter(DrawableBoxBV& box)
{
    VertexInterface* vertices = box.GetVertexInterface();
    Ptr<CountingVertexBuffer> counter(new CountingVertexBuffer(vertices->GetDeclaration(), 8));
    vertices->SetHardwareBuffer(counter, true);
    return counter;
}

} // namespace

TEST(DrawableBoxBV, EachChangeOfTheBoxUploadsTheCornersOnce)
{
    Ptr<DrawableBoxBV> box(new DrawableBoxBV());
    Ptr<CountingVertexBuffer> counter = AttachCounter(*box);
    // Three points that do not lie on one line, so the fit has a real extent.
    const Vector3f points[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 1.0f, 0.0f), Vector3f(0.0f, 3.0f, 2.0f)};
    Ptr<SphereBV> sphere(new SphereBV(Vector3f(1.0f, 0.0f, 0.0f), 2.0f));
    Ptr<BoxBV> far(new BoxBV());
    far->SetCenter(Vector3f(100.0f, 0.0f, 0.0f));
    Ptr<BoxBV> huge(new BoxBV());
    huge->SetRadius(500.0f);
    struct Case {
        const char* change;
        std::function<void()> apply;
        int32_t uploads;
    };
    // The cases share one box and run in this order, each starting from what the one before left.
    // The last depends on it: after the huge box has been taken over, the box spans -500 to 500
    // and already holds the far one at x = 100, so nothing changes and nothing is uploaded. A new
    // case belongs where it does not upset that.
    const Case cases[] = {
        {"SetCenter", [&] { box->SetCenter(Vector3f(1.0f, 2.0f, 3.0f)); }, 1},
        {"SetRadius", [&] { box->SetRadius(3.0f); }, 1},
        {"SetBox", [&] { box->SetBox(OrientedBox()); }, 1},
        {"ComputeFromData", [&] { box->ComputeFromData(points, 3); }, 1},
        {"ComputeFromData of no points", [&] { box->ComputeFromData(points, 0); }, 0},
        {"CopyFrom", [&] { box->CopyFrom(*sphere); }, 1},
        {"GrowToContain a sphere", [&] { box->GrowToContain(*sphere); }, 1},
        {"GrowToContain a far box", [&] { box->GrowToContain(*far); }, 1},
        {"GrowToContain a box holding it", [&] { box->GrowToContain(*huge); }, 1},
        {"GrowToContain a box it holds", [&] { box->GrowToContain(*far); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The counter is reset for each case, so a failure points at one change and not at a
        // running total.
        counter->uploads = 0;
        c.apply();
        EXPECT_EQ(counter->uploads, c.uploads);
    }

    // A transform into a drawable box uploads the result's corners once.
    Ptr<DrawableBoxBV> moved(new DrawableBoxBV());
    Ptr<CountingVertexBuffer> movedCounter = AttachCounter(*moved);
    counter->uploads = 0;
    Transform transform;
    transform.SetTranslate(Vector3f(0.0f, 10.0f, 0.0f));
    box->TransformBy(transform, *moved);
    // The result's counter starts fresh, so 1 is the cost of the transform alone. The source box
    // is only read and uploads nothing.
    EXPECT_EQ(movedCounter->uploads, 1);
    EXPECT_EQ(counter->uploads, 0);
}

TEST(BoundingVolume, FitsToTheFirstPositionsOfAVertexAccess)
{
    // The last two points lie far from the first three. A fit that read past its count would move
    // the centre and radius visibly.
    const Vector3f points[5] = {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 2, 0), Vector3f(50, 60, 70),
                                Vector3f(-30, 0, 9)};
    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, 0);
    // The colour element gives the test a second access into the same vertices that does not hold
    // positions.
    declaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, 0);
    Ptr<VertexInterface> vertices(new VertexInterface(declaration, 5));
    VertexAccess* writing = vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    ASSERT_NE(writing, nullptr);
    // Copies three floats from the address of x, which relies on a vector keeping x, y and z side
    // by side.
    for (int32_t i = 0; i < 5; ++i)
        std::copy(&points[i].x, &points[i].x + 3, writing->Get<float>(i));
    vertices->ReleaseVertexAccess(writing);
    // Both reading accesses stay open through all the fits below and are released at the end of
    // the test.
    VertexAccess* positions = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    VertexAccess* colors = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_COLOR, 0, true);
    ASSERT_TRUE(positions != nullptr && colors != nullptr);

    // Each kind against its own point fit of the same points.
    struct Case {
        const char* what;
        int32_t count;
        int32_t fitted; // points the fit takes; 0 leaves the volume
        bool ofColors;
    };
    // The count is limited to the vertices there are, so 40 fits 5. A count of 0 or below, or an
    // access that is not of positions, leaves the volume untouched, which the fit of 0 points on
    // the expected side reproduces.
    const Case cases[] = {
        {"the first three", 3, 3, false}, {"one", 1, 1, false},          {"all five", 5, 5, false},
        {"more than it reaches", 40, 5, false}, {"none", 0, 0, false}, {"a negative count", -2, 0, false},
        {"colours hold no points", 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VertexAccess& access = c.ofColors ? *colors : *positions;
        // Each volume starts at (7, 7, 7), away from the centre of the fitted points, so a volume
        // left alone can be told from one that was fitted.
        Ptr<SphereBV> sphere(new SphereBV(Vector3f(7, 7, 7), 1.0f));
        Ptr<SphereBV> sphereExpected(new SphereBV(Vector3f(7, 7, 7), 1.0f));
        sphere->ComputeFromData(access, c.count);
        sphereExpected->ComputeFromData(points, c.fitted);
        EXPECT_EQ(sphere->GetCenter(), sphereExpected->GetCenter());
        EXPECT_EQ(sphere->GetRadius(), sphereExpected->GetRadius());
        Ptr<BoxBV> box(new BoxBV());
        box->SetCenter(Vector3f(7, 7, 7));
        Ptr<BoxBV> boxExpected(new BoxBV());
        boxExpected->SetCenter(Vector3f(7, 7, 7));
        box->ComputeFromData(access, c.count);
        boxExpected->ComputeFromData(points, c.fitted);
        EXPECT_EQ(box->GetCenter(), boxExpected->GetCenter());
        EXPECT_EQ(box->GetRadius(), boxExpected->GetRadius());
    }

    // A drawable box fits the same way but leaves its mesh as it was.
    Ptr<DrawableBoxBV> drawable(new DrawableBoxBV());
    Ptr<CountingVertexBuffer> counter = AttachCounter(*drawable);
    // Unlike the overload that takes an array of points, this one changes the box without an
    // upload. The mesh keeps corner 6 at (1, 1, 1) although centre and radius are already the new
    // ones.
    drawable->ComputeFromData(*positions, 3);
    Ptr<BoxBV> expected(new BoxBV());
    expected->ComputeFromData(points, 3);
    EXPECT_EQ(drawable->GetCenter(), expected->GetCenter());
    EXPECT_EQ(drawable->GetRadius(), expected->GetRadius());
    EXPECT_EQ(counter->uploads, 0);
    EXPECT_EQ(Position(*drawable->GetBoxMesh(), 6), Vector3f(1.0f, 1.0f, 1.0f));
    vertices->ReleaseVertexAccess(positions);
    vertices->ReleaseVertexAccess(colors);
}

TEST(DrawableBoxBV, RefusedOcclusionQueriesDropTheMesh)
{
    RecordingRenderer renderer;
    Ptr<DrawableBoxBV> box(new DrawableBoxBV());
    // The first bind meets a renderer that accepts occlusion queries and leaves the vertices with
    // a hardware buffer.
    box->Bind(&renderer, nullptr);
    ASSERT_NE(box->GetBoxMesh(), nullptr);
    EXPECT_TRUE(box->GetUseOcclusionQuery());
    EXPECT_NE(box->GetVertexInterface()->GetHardwareBuffer(), nullptr);
    renderer.occlusionQueries = false;
    // Binding again asks the renderer once more. On refusal the box turns its query flag off and
    // gives up its mesh.
    box->Bind(&renderer, nullptr);
    EXPECT_FALSE(box->GetUseOcclusionQuery());
    EXPECT_EQ(box->GetBoxMesh(), nullptr);
    // From here on the box has no mesh, so moving it and drawing it must both cope with null. The
    // draw reaches the renderer with nothing.
    box->SetCenter(Vector3f(1.0f, 0.0f, 0.0f));
    box->Draw(&renderer, false);
    EXPECT_TRUE(renderer.drawn.empty());
}

namespace {

// Three groups of boxes in front of the camera with states and a light, and
// one box behind it.
struct BoxScene {
    // Builds the tree from the top down: root states and light, three groups at x = -4, 0 and 4 at
    // z = -20, and last the box behind the camera. The names are "box" plus group plus index, such
    // as box10 for the first box of the middle group, and the tests look for them.
    BoxScene() : root(new Node()), camera(new PerspectiveCamera())
    {
        camera->SetFrustumFov(60.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
        root->SetName("root");
        root->SetGlobalState(new ZBufferState(true, true, GlobalState::CF_LEQUAL));
        root->AttachLight(new Light());
        MeshBuilder builder;
        builder.SetNormals(true);
        for (int32_t group = 0; group < 3; ++group) {
            Ptr<Node> node(new Node());
            node->GetLocal().SetTranslate(Vector3f(4.0f * static_cast<float>(group - 1), 0.0f, -20.0f));
            // Only the middle group blends, so drawing the groups needs a change of alpha state on
            // the way in and on the way out.
            if (group == 1)
                node->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
            for (int32_t i = 0; i < 2; ++i) {
                Ptr<LMesh> box = builder.Box(0.5f, 0.5f, 0.5f);
                box->SetName(("box" + std::to_string(group) + std::to_string(i)).c_str());
                // The second box of a group sits 1.5 higher, which clears the first one's height
                // of 1.
                box->GetLocal().SetTranslate(Vector3f(0.0f, 1.5f * static_cast<float>(i), 0.0f));
                node->AttachChild(box);
            }
            root->AttachChild(node);
        }
        // The same builder makes this box, so only its place at z = 30 sets it apart from the
        // visible ones.
        Ptr<LMesh> behind = builder.Box(0.5f, 0.5f, 0.5f);
        behind->SetName("behind");
        behind->GetLocal().SetTranslate(Vector3f(0.0f, 0.0f, 30.0f));
        root->AttachChild(behind);
        // Both updates wait until the whole tree is attached, so that they pass through each box.
        root->UpdateGS(0.0);
        root->UpdateRS();
    }
    // Runs one whole frame, from BeginScene with the camera to the back buffer. The scene itself
    // is not changed, so a test can draw it again.
    void Draw(Renderer& renderer)
    {
        renderer.BeginScene(camera);
        renderer.ClearBuffers();
        renderer.DrawScene(root);
        renderer.EndScene();
        renderer.DisplayBackBuffer();
    }
    Ptr<Node> root;
    Ptr<PerspectiveCamera> camera;
};

} // namespace

TEST(BoxScene, NullRendererDrawsSilently)
{
    BoxScene scene;
    NullRenderer renderer(nullptr, nullptr);
    LogCapture log;
    scene.Draw(renderer);
    // The second frame shows that the first left nothing behind that would be logged.
    scene.Draw(renderer);
    EXPECT_EQ(log.LineCount(), 0u);
    // Two frames have gone through and the scene count is still 0, as the null renderer keeps no
    // count.
    EXPECT_EQ(renderer.GetSceneCount(), 0);
    EXPECT_EQ(Renderer::PackColorForRenderer(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)), 0u);
}

TEST(BoxScene, EachVisibleBoxIsDrawnOnceWithItsStates)
{
    BoxScene scene;
    RecordingRenderer renderer;
    scene.Draw(renderer);
    std::vector<std::string> drawn = renderer.drawn;
    // The test asks which boxes are drawn and not in what order, so it sorts a copy of the names.
    // The box behind the camera must be missing from them.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<std::string>{"box00", "box01", "box10", "box11", "box20", "box21"}));
    // The blended group switches the alpha state in and the next group back out.
    EXPECT_EQ(renderer.Count("SetAlphaState null"), 0);
    // No box or node sets a colour state, so the default one is set once for each of the six drawn
    // boxes.
    EXPECT_EQ(renderer.Count("SetColorState " + std::string(GlobalState::GetDefault(GlobalState::COLOR)->GetName().GetText())),
              6);
    EXPECT_EQ(renderer.Count("Bind box00"), 1);
    // Clear empties the recorded calls; the list of drawn names is cleared apart from it.
    renderer.Clear();
    renderer.drawn.clear();
    scene.Draw(renderer);
    EXPECT_EQ(renderer.drawn.size(), 6u);
    // The first frame bound the box and the binding lasts, so the second frame draws all six
    // without binding this one again.
    EXPECT_EQ(renderer.Count("Bind box00"), 0);
}

} // namespace MeshBuilderTestLocal
