// Sliced meshes: the per-cell index slices written for the visible cells,
// the conversion from the plain sliced mesh, the records of both, and what a
// bad record does.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "render/NullRenderer.h"
#include "render/buffers/MemoryIndexBuffer.h"
#include "scene/CameraProjections.h"
#include "scene/GridCulling.h"
#include "scene/Node.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LSlicedMesh.h"
#include "scene/geometry/SlicedMesh.h"
#include "scene/geometry/TriMeshConversion.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace SlicedMeshTestLocal {

using namespace Ro3;
using Ro3Test::As;
using Ro3Test::LoadOne;
using Ro3Test::SaveOne;
using Ro3Test::SaveObjects;

// Edge length of a cell along x and z. Both the grid and the boxes from CellBox use it, so that
// the boxes tile the grid; the camera places and heights in the tests are worked out for 10 and
// have to change with it.
constexpr float kCell = 10.0f;

// Cell (x, z) spans x * 10 to (x + 1) * 10, and z likewise, so cell (1, 0) has its centre at (15,
// 0, 5). The extents are half lengths, which gives a slab from -0.5 to 0.5 in y.
OrientedBox CellBox(int32_t x, int32_t z)
{
    OrientedBox box;
    box.center = Vector3f((static_cast<float>(x) + 0.5f) * kCell, 0.0f, (static_cast<float>(z) + 0.5f) * kCell);
    box.extent[0] = kCell / 2;
    box.extent[1] = 0.5f;
    box.extent[2] = kCell / 2;
    return box;
}

// Consecutive values, so that an index found in a buffer tells which slice it came from:
// IndexRun(100, 60) gives 100 to 159. The count must not be negative, as it is cast to an unsigned
// size.
std::vector<int32_t> IndexRun(int32_t first, int32_t count)
{
    std::vector<int32_t> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), first);
    return values;
}

// Lays the points in rows of 100 on the plane y = 0, so index 137 lies at (37, 0, 1). The tests
// care about the number of vertices, against which slice indices are checked, more than about
// their places.
Ptr<Vector3fArray> Positions(int32_t count)
{
    auto* data = new Vector3f[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i)
        data[i] = Vector3f(static_cast<float>(i % 100), 0.0f, static_cast<float>(i / 100));
    Ptr<Vector3fArray> array(new Vector3fArray(count, data, 0));
    array->SetName("positions");
    return array;
}

// The cells go in by the order of the list, which is the order the tests expect the slices in. An
// empty list gives a grid without cells.
Ptr<GridCulling> Grid(const std::vector<CellCoord>& cells)
{
    Ptr<GridCulling> grid(new GridCulling(kCell, kCell, 7));
    for (const CellCoord& cell : cells)
        grid->AddCell(cell, CellBox(cell.x, cell.z));
    return grid;
}

// Looks down from the height onto the point; 90 degrees sees ±height.
Ptr<PerspectiveCamera> DownCamera(float x, float z, float height)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    // The aspect of 1 makes the view square, so it reaches equally far in x and z. From height 8
    // over x = 10 it covers 2 to 18 at y = 0, and slightly less at the top of the boxes.
    camera->SetFrustumFov(90.0f, 1.0f, 0.5f, 1000.0f);
    camera->SetFrame(Vector3f(x, height, z), Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    return camera;
}

// Reads the indices back through a read access. If none is given the result is empty, so a
// comparison with the expected values fails instead of the helper reading through null.
std::vector<uint32_t> ActiveIndices(LSlicedMesh& mesh)
{
    std::vector<uint32_t> values;
    IndexInterface* indices = mesh.GetIndices();
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ, true);
    if (access == nullptr)
        return values;
    for (int32_t i = 0; i < indices->GetIndexQuantity(); ++i)
        values.push_back(ReadIndexValue(*access, i));
    // Each access taken here is given back before the mesh writes its indices again.
    indices->ReleaseIndexAccess(access);
    return values;
}

// A lockable sliced mesh of 200 vertices over the grid with slices of 30
// indices at (0,0) and 60 at (1,0), bound once so that its index buffer has
// room for all.
Ptr<LSlicedMesh> TwoSlices(GridCulling* grid, NullRenderer& renderer)
{
    Ptr<SlicedMesh> plain(new SlicedMesh(Positions(200).Get(), nullptr, nullptr, grid, 4));
    plain->SetName("surface");
    // The two runs, 0 to 29 and 100 to 159, do not overlap and stay below the 200 vertices, so
    // every written index can be traced to its slice.
    EXPECT_TRUE(plain->AddSlice(CellCoord{0, 0}, IndexRun(0, 30), CellBox(0, 0)));
    EXPECT_TRUE(plain->AddSlice(CellCoord{1, 0}, IndexRun(100, 60), CellBox(1, 0)));
    // The slices have to be added before this conversion, since the plain mesh goes away at the
    // end of the function. Until Bind, the index interface of a converted mesh has a maximum of 0.
    Ptr<LSlicedMesh> mesh(new LSlicedMesh(*plain));
    mesh->Bind(&renderer, nullptr);
    return mesh;
}

// Compares the whole index list in order, so swapped slices fail as well as missing ones: 30
// indices of (0,0) come first, then 60 of (1,0).
TEST(LSlicedMesh, VisibleSlicesAreWrittenInTheGridsOrder)
{
    NullRenderer renderer(nullptr, nullptr);
    Ptr<GridCulling> grid = Grid({{0, 0}, {1, 0}, {5, 5}});
    Ptr<LSlicedMesh> mesh = TwoSlices(grid.Get(), renderer);
    EXPECT_EQ(mesh->GetMaxIndexCount(), 90);
    EXPECT_EQ(mesh->GetIndices()->GetMaxIndexQuantity(), 90);
    // Both names are derived from the mesh name "surface". The grid was made without a name, so it
    // got this one through the mesh.
    EXPECT_EQ(mesh->GetIndices()->GetName(), String("surface-II"));
    EXPECT_EQ(grid->GetName(), String("surface-Grid"));

    // The camera over (10, 5) sees cells (0,0) and (1,0) but not (5,5).
    Ptr<PerspectiveCamera> camera = DownCamera(10.0f, 5.0f, 8.0f);
    // Update settles the visible cells and so must run before PrepareIndices, which writes the
    // slices of just those. The view covers about 2 to 18 in x and -3 to 13 in z, while cell (5,5)
    // starts at 50.
    grid->Update(camera.Get());
    ASSERT_EQ(grid->GetVisibleCells().GetQuantity(), 2);
    LogCapture log;
    mesh->PrepareIndices();
    std::vector<uint32_t> expected;
    for (int32_t value : IndexRun(0, 30))
        expected.push_back(static_cast<uint32_t>(value));
    for (int32_t value : IndexRun(100, 60))
        expected.push_back(static_cast<uint32_t>(value));
    EXPECT_EQ(ActiveIndices(*mesh), expected);
    EXPECT_EQ(log.LineCount(), 0u);
}

// The mismatch goes both ways: the grid has cells without a slice, and the mesh has a slice for
// (0,0), which this grid does not hold. Only (1,0) has both, hence 60 indices starting at 100.
TEST(LSlicedMesh, CellWithoutSliceAddsNothingSilentlyAndNoCellGivesNothing)
{
    NullRenderer renderer(nullptr, nullptr);
    // Cell (0,1) is in the grid but has no slice.
    Ptr<GridCulling> grid = Grid({{0, 1}, {1, 0}, {9, 9}});
    Ptr<LSlicedMesh> mesh = TwoSlices(grid.Get(), renderer);
    Ptr<PerspectiveCamera> camera = DownCamera(10.0f, 10.0f, 8.0f);
    grid->Update(camera.Get());
    ASSERT_EQ(grid->GetVisibleCells().GetQuantity(), 2);
    LogCapture log;
    mesh->PrepareIndices();
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 60);
    EXPECT_EQ(ActiveIndices(*mesh).front(), 100u);
    EXPECT_EQ(log.LineCount(), 0u);

    // Looking at the far cell only: it has no slice, so nothing is drawn.
    Ptr<PerspectiveCamera> away = DownCamera(95.0f, 95.0f, 4.0f);
    // From height 4 over (95, 95) the view covers about 91 to 99, which lies wholly inside cell
    // (9,9).
    grid->Update(away.Get());
    // The visible set has to differ from the last one here, because indices are not written again
    // for an unchanged grid and the earlier 60 would remain.
    ASSERT_TRUE(grid->IsChanged());
    ASSERT_EQ(grid->GetVisibleCells().GetQuantity(), 1);
    mesh->PrepareIndices();
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 0);
    // Nothing visible at all: nothing drawn either.
    Ptr<PerspectiveCamera> back = DownCamera(10.0f, 10.0f, 8.5f);
    // Going back to a view with 60 indices first makes sure that the 0 expected at the end is
    // newly written and not left over from the far cell.
    grid->Update(back.Get());
    mesh->PrepareIndices();
    ASSERT_EQ(mesh->GetIndices()->GetIndexQuantity(), 60);
    Ptr<PerspectiveCamera> nowhere = DownCamera(500.0f, 500.0f, 4.0f);
    grid->Update(nowhere.Get());
    EXPECT_EQ(grid->GetVisibleCells().GetQuantity(), 0);
    mesh->PrepareIndices();
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 0);
}

// Detects writes by planting a false first index: it survives a draw that leaves the buffer alone
// and is replaced by 0, the first index of slice (0,0), when the slices are written again.
TEST(LSlicedMesh, DrawsWithoutChangeWriteTheIndicesOnce)
{
    NullRenderer renderer(nullptr, nullptr);
    Ptr<GridCulling> grid = Grid({{0, 0}, {1, 0}});
    Ptr<LSlicedMesh> mesh = TwoSlices(grid.Get(), renderer);
    Ptr<PerspectiveCamera> camera = DownCamera(10.0f, 5.0f, 8.0f);
    ASSERT_TRUE(renderer.BeginScene(camera.Get()));
    // No test code calls Update on the grid here, so the draw itself has to find the visible cells
    // from the camera given to BeginScene. The 90 indices show that both slices were written.
    mesh->Draw(&renderer, false);
    ASSERT_EQ(mesh->GetIndices()->GetIndexQuantity(), 90);

    // Mark the buffer: a second write would overwrite the mark.
    const auto mark = [&](uint32_t value) {
        // A failed assertion in the lambda leaves only the lambda, not the test; the later check
        // for the mark would then fail too.
        VertexAccess* access = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
        ASSERT_NE(access, nullptr);
        WriteIndexValue(*access, 0, value);
        mesh->GetIndices()->ReleaseIndexAccess(access);
    };
    mark(77);
    mesh->Draw(&renderer, false);
    EXPECT_EQ(ActiveIndices(*mesh).front(), 77u);

    // A newly attached hardware buffer needs the indices again: the first
    // index there is the slice's, not the mark the memory copy handed it.
    Ptr<MemoryIndexBuffer> hardware(new MemoryIndexBuffer(IndexBuffer::HINT_DYNAMIC_WRITE, 90));
    mesh->GetIndices()->SetHardwareBuffer(hardware.Get(), false);
    mesh->Draw(&renderer, false);
    ASSERT_TRUE(hardware->Lock(0, 1));
    // Without a new write this would read 77, copied over from memory. The read takes four bytes,
    // so the buffer must hold 32-bit indices.
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(hardware->GetPointer(0)), 0u);
    hardware->ReleaseLock();
    // The second mark shows that attaching a buffer causes one new write, not one on every draw
    // after it.
    mark(78);
    mesh->Draw(&renderer, false);
    EXPECT_EQ(ActiveIndices(*mesh).front(), 78u);
    renderer.EndScene();
}

// The first slice of a cell wins and the refused one leaves no trace: the count stays 6, not 9 or
// 15. Both mesh classes keep this rule, and neither needs a grid to take slices.
TEST(LSlicedMesh, SecondSliceForACellIsRefused)
{
    Ptr<LSlicedMesh> mesh(new LSlicedMesh());
    EXPECT_TRUE(mesh->AddSlice(CellCoord{2, -3}, IndexRun(0, 6), CellBox(2, -3)));
    EXPECT_FALSE(mesh->AddSlice(CellCoord{2, -3}, IndexRun(10, 9), CellBox(0, 0)));
    ASSERT_NE(mesh->FindSlice(CellCoord{2, -3}), nullptr);
    EXPECT_EQ(mesh->FindSlice(CellCoord{2, -3})->Indices.GetQuantity(), 6);
    EXPECT_EQ(mesh->GetMaxIndexCount(), 6);

    Ptr<SlicedMesh> plain(new SlicedMesh(Positions(20).Get(), nullptr, nullptr, nullptr, 3));
    EXPECT_TRUE(plain->AddSlice(CellCoord{-1, 0}, IndexRun(0, 3), CellBox(-1, 0)));
    EXPECT_FALSE(plain->AddSlice(CellCoord{-1, 0}, IndexRun(3, 3), CellBox(-1, 0)));
    EXPECT_EQ(plain->FindSlice(CellCoord{-1, 0})->Indices[0], 0);
    EXPECT_EQ(plain->GetTotalIndexCount(), 3);
}

// With 65536 vertices the highest index is 65535, the largest a 16-bit value can hold; one vertex
// more needs index 65536 and so four bytes. The excess is only reported: the mesh is still made
// and still loads.
TEST(LSlicedMesh, SixteenBitLimitIsReportedAboveItsVertexCount)
{
    struct Case {
        int32_t vertices;
        bool logged;
        int32_t indexSize;
    };
    const Case cases[] = {{65536, false, 2}, {65537, true, 4}};
    for (const Case& c : cases) {
        Ptr<SlicedMesh> plain(new SlicedMesh(Positions(c.vertices).Get(), nullptr, nullptr, Grid({}).Get(), 2));
        plain->SetName("big");
        // The slice uses the last vertex, so the highest index really occurs in the data.
        plain->AddSlice(CellCoord{0, 0}, {0, 1, c.vertices - 1}, CellBox(0, 0));
        LogCapture log;
        Ptr<LSlicedMesh> mesh(new LSlicedMesh(*plain));
        EXPECT_EQ(log.Contains("LSlicedMesh::LSlicedMesh: big with 65537 vertices does not fit 16-bit index buffers."),
                  c.logged)
            << c.vertices;
        EXPECT_EQ(log.LineCount(), c.logged ? 1u : 0u);
        // The hardware index buffer a renderer makes must address them all.
        EXPECT_EQ(mesh->GetHardwareIndexSize(), c.indexSize);

        Ptr<Object> loaded;
        {
            // The load has a message of its own, so it gets its own capture, apart from the one
            // that counted the lines of the conversion.
            LogCapture loadLog;
            loaded = LoadOne(SaveOne(plain.Get()));
            EXPECT_EQ(loadLog.Contains("SlicedMesh::Load: big with 65537 vertices does not fit 16-bit index buffers."),
                      c.logged);
        }
        ASSERT_NE(As<SlicedMesh>(loaded), nullptr);
    }
}

TEST(SlicedMesh, ConvertsIntoTheLockableFormInItsSlot)
{
    Ptr<GridCulling> grid = Grid({{0, 0}, {1, 0}});
    auto* normals = new Vector3f[4];
    for (int32_t i = 0; i < 4; ++i)
        normals[i] = Vector3f(0, 1, 0);
    Ptr<SlicedMesh> plain(
        new SlicedMesh(Positions(4).Get(), nullptr, new Vector3fArray(4, normals, 0), grid.Get(), 2));
    plain->SetName("track");
    plain->AddSlice(CellCoord{0, 0}, {0, 1, 2}, CellBox(0, 0));
    plain->AddSlice(CellCoord{1, 0}, {1, 3, 2}, CellBox(1, 0));
    Transform local;
    local.SetTranslate(Vector3f(1, 2, 3));
    plain->SetLocal(local);
    Ptr<Node> root(new Node());
    root->AttachChild(plain.Get());
    ASSERT_TRUE(ConvertTriMeshesToLMeshes(root.Get(), 4, 4, 2));
    // The lockable mesh must take the place the plain one had as child 0. Were the plain mesh
    // still there, the cast would give null.
    auto* converted = dynamic_cast<LSlicedMesh*>(root->GetChild(0));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->GetName(), String("track"));
    EXPECT_EQ(converted->GetGrid(), grid.Get());
    EXPECT_EQ(converted->GetMaxIndexCount(), 6);
    EXPECT_EQ(converted->GetLocal().GetTranslate(), Vector3f(1, 2, 3));
    EXPECT_EQ(converted->GetIndices()->GetMaxIndexQuantity(), 0);
    const VertexDeclaration* declaration = converted->GetVertices()->GetDeclaration();
    EXPECT_EQ(declaration->GetElementHintOf(VertexDeclaration::USAGE_POSITION, 0), VertexDeclaration::HINT_STATIC);
    EXPECT_EQ(declaration->GetElementHintOf(VertexDeclaration::USAGE_NORMAL, 0), VertexDeclaration::HINT_STATIC);
    ASSERT_NE(converted->FindSlice(CellCoord{1, 0}), nullptr);
    EXPECT_EQ(converted->FindSlice(CellCoord{1, 0})->Indices[1], 3);
    // Nothing has been bound, so the index interface still has no room. Making the mesh completely
    // visible has to provide it and write both slices, 3 + 3 indices, without any camera.
    converted->SetCompletelyVisible(true);
    EXPECT_EQ(converted->GetIndices()->GetIndexQuantity(), 6);
}

TEST(SlicedMesh, CompletelyVisibleCopiesTheSlicesThatFitAndMarksSharing)
{
    auto* indexData = new int32_t[5]();
    // The index array starts with the external mark 1 and the positions with 0, so the values 0
    // and 2 checked below can only come from SetCompletelyVisible.
    Ptr<IntArray> indices(new IntArray(5, indexData, 1));
    Ptr<SlicedMesh> plain(new SlicedMesh(Positions(10).Get(), indices.Get(), nullptr, nullptr, 1));
    plain->AddSlice(CellCoord{0, 0}, {0, 1, 2}, CellBox(0, 0));
    plain->AddSlice(CellCoord{1, 0}, {3, 4, 5}, CellBox(1, 0));
    plain->SetCompletelyVisible(true);
    EXPECT_TRUE(plain->IsCompletelyVisible());
    // Only one slice of three fits behind the other in five places.
    ASSERT_NE(plain->GetIndices(), nullptr);
    // The first slice fills three of the five places and leaves two, so the second slice of three
    // is left out whole rather than cut.
    EXPECT_EQ(plain->GetIndices()->GetQuantity(), 3);
    EXPECT_EQ(plain->GetIndices()->GetExternal(), 0);
    EXPECT_EQ(plain->GetVertices()->GetExternal(), 2);
}

// A saved sliced mesh with the bytes of one slice's fields changed.
struct Patched {
    std::vector<uint8_t> bytes;
    size_t sliceAt;
};

// First a good record goes through a save and load, then single fields of its bytes are changed.
// Damage seen while loading gives no object at all, while an index too high for the vertices is
// found at linking and costs only the slice.
TEST(SlicedMesh, RecordsRoundTripAndBadSlicesAreRefused)
{
    Ptr<GridCulling> grid = Grid({{0, 0}});
    Ptr<SlicedMesh> plain(new SlicedMesh(Positions(10).Get(), nullptr, nullptr, grid.Get(), 4));
    plain->SetName("piste");
    plain->AddSlice(CellCoord{3, -2}, {0, 1, 9}, CellBox(3, -2));
    plain->AddSlice(CellCoord{0, 0}, {}, CellBox(0, 0)); // empty: not stored
    Stream stream;
    const std::vector<uint8_t> bytes = SaveObjects({plain.Get()}, stream);
    Ptr<Object> loaded = LoadOne(bytes);
    auto* copy = As<SlicedMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetGridSize(), 4);
    EXPECT_EQ(copy->GetSlices()->GetBucketCount(), 4 * 2 + 1);
    EXPECT_EQ(copy->GetSlices()->GetCount(), 1);
    ASSERT_NE(copy->FindSlice(CellCoord{3, -2}), nullptr);
    EXPECT_EQ(copy->FindSlice(CellCoord{3, -2})->Indices[2], 9);
    ASSERT_NE(copy->GetGrid(), nullptr);
    EXPECT_NE(copy->FindSlice(CellCoord{3, -2})->Bound, nullptr);

    // Find the slice record: cell 3, -2 followed by the box.
    const int32_t cellWords[2] = {3, -2};
    // Tries every byte offset, as the record need not be aligned. If nothing matches, the loop
    // ends with at + 8 beyond the size and the assertion below stops the test.
    size_t at = 0;
    for (; at + 8 <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, cellWords, 8) == 0)
            break;
    ASSERT_LT(at + 8, bytes.size());
    // The cell takes 8 bytes and the box 60, then comes the index count. The indices follow it in
    // four bytes each, so countAt + 4 is the first, 0, and countAt + 12 the third, 9.
    const size_t countAt = at + 8 + 60;
    const size_t gridSizeAt = at - 12;
    // Works on a copy, so that each case differs from the good record in one field only.
    const auto with = [&](size_t position, int32_t value) {
        std::vector<uint8_t> changed = bytes;
        std::memcpy(changed.data() + position, &value, 4);
        return changed;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
        bool loads;
    };
    // Each value is wrong in one way: 1000 indices would need 4000 bytes, which the record does
    // not have, and index 10 is just past the last of 10 vertices, 0 to 9.
    const Case cases[] = {
        {"no buckets", with(gridSizeAt, 0x10000), "has grid size 65536, which gives no slice table", false},
        {"index count beyond the bytes", with(countAt, 1000), "slice index", false},
        {"negative index", with(countAt + 4, -1), "slice of cell (3, -2) has index -1", false},
        {"cell outside", with(at, GridCulling::MAX_CELL_INDEX + 1), "lies outside the grid", false},
        {"index beyond the vertices", with(countAt + 12, 10),
         "SlicedMesh::Link: 'piste' slice of cell (3, -2) has index 10 beyond its 10 vertices", true},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Ptr<Object> result = LoadOne(c.bytes);
        EXPECT_EQ(result != nullptr, c.loads) << c.what;
        EXPECT_TRUE(log.Contains(c.line)) << c.what;
        // Only the last case gets here. Its one stored slice was dropped at linking, and the empty
        // one was never in the file, so none is left.
        if (auto* mesh = As<SlicedMesh>(result)) {
            EXPECT_EQ(mesh->GetSlices()->GetCount(), 0) << c.what;
        }
    }
}

// AddSlice takes the slice with index 200 and it is saved with the others; the check against the
// vertices comes when the loaded copy is bound.
TEST(LSlicedMesh, RecordKeepsSlicesAndGridAndDropsSlicesBeyondTheVertices)
{
    NullRenderer renderer(nullptr, nullptr);
    Ptr<GridCulling> grid = Grid({{0, 0}, {1, 0}});
    Ptr<LSlicedMesh> mesh = TwoSlices(grid.Get(), renderer);
    // The mesh has 200 vertices: index 200 is one too far.
    ASSERT_TRUE(mesh->AddSlice(CellCoord{2, 0}, {0, 1, 200}, CellBox(2, 0)));
    Ptr<Object> loaded = LoadOne(SaveOne(mesh.Get()));
    auto* copy = As<LSlicedMesh>(loaded);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetGrid(), nullptr);
    EXPECT_EQ(copy->GetGrid()->GetCellQuantity(), 2);
    ASSERT_NE(copy->FindSlice(CellCoord{1, 0}), nullptr);
    // The run of this slice starts at 100, so its sixtieth and last index is 159, which shows that
    // the slice came back in full.
    EXPECT_EQ(copy->FindSlice(CellCoord{1, 0})->Indices[59], 159);
    Ptr<PerspectiveCamera> camera = DownCamera(10.0f, 5.0f, 8.0f);
    ASSERT_TRUE(renderer.BeginScene(camera.Get()));
    {
        LogCapture log;
        copy->Bind(&renderer, nullptr);
        EXPECT_TRUE(log.Contains("LSlicedMesh::Link: 'surface' slice of cell (2, 0) has index 200 beyond its 200 "
                                 "vertices; the slice is left out"));
    }
    EXPECT_EQ(copy->FindSlice(CellCoord{2, 0}), nullptr);
    // The two good slices remain, 30 + 60, and the three indices of the dropped one no longer
    // count. The draw below then writes all 90, as both cells are in view.
    EXPECT_EQ(copy->GetMaxIndexCount(), 90);
    copy->Draw(&renderer, false);
    renderer.EndScene();
    EXPECT_EQ(copy->GetIndices()->GetIndexQuantity(), 90);
}

} // namespace SlicedMeshTestLocal
