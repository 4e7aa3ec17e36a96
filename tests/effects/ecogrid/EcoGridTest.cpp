/*
 * Checks how a grid sorts the children of a source node into square cells and which of those cells
 * it hangs under a grid node as the camera moves. Building the grid takes the plants out of the
 * source; a later update finds the camera's cell and attaches the cells in a square window around
 * it. Cells are counted from the grid's origin, so positions left of it have negative numbers.
 * Sources and cameras are brought up to date before the grid sees them. With merging on, a cell
 * holds one combined mesh instead of its separate plants.
 */
#include "effects/ecogrid/EcoGrid.h"

#include "effects/ecogrid/EcoMesh.h"
#include "scene/CameraProjections.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace EcoGridTestLocal {

using namespace Ro3;

// A one-triangle mesh around its own origin, placed at (x, 0, z).
Ptr<LMesh> Plant(const std::string& name, float x, float z)
{
    Ptr<LMesh> mesh(new LMesh(3, 3, 4, 4, 0));
    mesh->SetName(name.c_str());
    VertexAccess* positions = mesh->GetVertices()->GetVertexAccess(VertexInterface::WRITE,
                                                                   VertexDeclaration::USAGE_POSITION, 0, true);
    // The triangle is centred on x = 0 and flat in z, so the centre of a placed plant keeps the x
    // and z it was given.
    const float corners[3][3] = {{-0.5f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k)
            positions->Get<float>(v)[k] = corners[v][k];
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    for (int i = 0; i < 3; ++i)
        *indices->Get<uint32_t>(i) = static_cast<uint32_t>(i);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    // Comes after the positions are written. The placement that follows goes into the local
    // transform and leaves the vertices around their own origin.
    mesh->UpdateMS(false);
    mesh->GetLocal().SetTranslate(Vector3f(x, 0.0f, z));
    return mesh;
}

// Plants on a 10 x 10 lattice of spacing 10 from (5, 5): one per cell of 10.
Ptr<Node> Lattice()
{
    // The names carry the cell: plant3_7 stands at (35, 75), the middle of cell (3, 7) when cells
    // are 10 wide.
    Ptr<Node> source(new Node());
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            source->AttachChild(
                Plant("plant" + std::to_string(i) + "_" + std::to_string(j), 5.0f + 10 * i, 5.0f + 10 * j).Get());
    source->UpdateGS(0.0);
    return source;
}

// Only x and z decide the cell, so the height of 50 has no effect on which cells are attached.
Ptr<PerspectiveCamera> CameraAt(float x, float z)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->GetLocal().SetTranslate(Vector3f(x, 50.0f, z));
    camera->UpdateGS(0.0);
    return camera;
}

// The two ways of collecting cells may list them in different orders. Sorting removes that
// difference but keeps duplicates, so a cell collected twice still shows.
std::vector<std::pair<int32_t, int32_t>> Sorted(const std::vector<CellCoord>& cells)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const CellCoord& cell : cells)
        pairs.emplace_back(cell.x, cell.z);
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

TEST(EcoGrid, ChildrenGoToTheCellOfTheirCentre)
{
    Ptr<Node> source = Lattice();
    Ptr<Node> grid(new Node());
    EcoGrid ecoGrid(nullptr, source.Get(), grid.Get(), Vector2f(100, 100), Vector2f(0, 0), false, false, 0.0f,
                    false, 10.0f);
    EXPECT_EQ(ecoGrid.GetCellCount(), 100);
    EXPECT_EQ(ecoGrid.GetCellList().GetQuantity(), 100);
    // The plants are moved into the cells, not copied.
    EXPECT_EQ(source->GetQuantity(), 0);
    Node* cell = ecoGrid.GetCellNode(CellCoord{3, 7});
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->GetUsedQuantity(), 1);
    EXPECT_EQ(cell->GetChild(0)->GetName(), String("plant3_7"));
    // Building the grid attaches nothing; cells appear under the grid node only with an update.
    EXPECT_EQ(grid->GetUsedQuantity(), 0);
}

TEST(EcoGrid, CameraLeftOfTheOriginGetsNegativeCells)
{
    Ptr<Node> grid(new Node());
    EcoGrid ecoGrid(nullptr, Lattice().Get(), grid.Get(), Vector2f(100, 100), Vector2f(0, 0), false, false, 0.0f,
                    false, 10.0f);
    // Truncation would put x = -5 into cell 0; the camera's cell is floored.
    EXPECT_EQ(ecoGrid.GetCameraCell(Vector3f(-5.0f, 0.0f, -0.5f)), (CellCoord{-1, -1}));
    // -25 / 10 is -2.5 and floors to -3, while 15 / 10 is 1.5 and floors to 1.
    EXPECT_EQ(ecoGrid.GetCameraCell(Vector3f(-25.0f, 0.0f, 15.0f)), (CellCoord{-3, 1}));

    // From cell (-1, 1) the window of radius 2 reaches columns 0 and 1.
    ecoGrid.Update(*CameraAt(-5.0f, 15.0f));
    EXPECT_EQ(ecoGrid.GetLastCameraCell(), (CellCoord{-1, 1}));
    // The window covers columns -3 to 1 and rows -1 to 3. Of these, columns 0 and 1 and rows 0 to
    // 3 exist, which makes 8 cells.
    EXPECT_EQ(grid->GetUsedQuantity(), 2 * 4);

    // Far left of the origin nothing matches.
    ecoGrid.Update(*CameraAt(-35.0f, 15.0f));
    // x = -35 is column -4, so the window ends at column -2, short of the first cell.
    EXPECT_EQ(grid->GetUsedQuantity(), 0);
}

// Walking the list of cells and probing each place in the window must agree. The centres cover the
// inside, the borders and places off the grid, up to (20, 20), where both results are empty. No
// grid node is needed because nothing gets attached.
TEST(EcoGrid, ListWalkAndWindowProbeAttachTheSameCells)
{
    EcoGrid ecoGrid(nullptr, Lattice().Get(), nullptr, Vector2f(100, 100), Vector2f(0, 0), false, false, 0.0f,
                    false, 10.0f);
    for (const CellCoord centre : {CellCoord{0, 0}, CellCoord{-1, -2}, CellCoord{5, 5}, CellCoord{9, 11},
                                   CellCoord{-3, 4}, CellCoord{20, 20}}) {
        std::vector<CellCoord> fromList;
        std::vector<CellCoord> fromWindow;
        ecoGrid.CollectFromList(centre, fromList);
        ecoGrid.CollectFromWindow(centre, fromWindow);
        EXPECT_EQ(Sorted(fromList), Sorted(fromWindow)) << centre.x << "," << centre.z;
    }
}

TEST(EcoGrid, UpdateOnlyWhenTheCameraChangesCell)
{
    Ptr<Node> grid(new Node());
    EcoGrid ecoGrid(nullptr, Lattice().Get(), grid.Get(), Vector2f(100, 100), Vector2f(0, 0), false, false, 0.0f,
                    false, 10.0f);
    ecoGrid.Update(*CameraAt(55.0f, 55.0f));
    // The camera is in cell (5, 5), so the window of radius 2 lies wholly inside the grid: 5 x 5
    // cells.
    ASSERT_EQ(grid->GetUsedQuantity(), 25);
    // Another cell's node hung in by hand stays while the camera keeps its cell.
    grid->AttachChild(new Node());
    // (58, 51) is still cell (5, 5), so the update leaves the children alone and the extra node
    // remains.
    ecoGrid.Update(*CameraAt(58.0f, 51.0f));
    EXPECT_EQ(grid->GetUsedQuantity(), 26);
    // Cell (9, 9) is the corner, where only columns and rows 7 to 9 exist: 3 x 3 cells. The extra
    // node must be gone too, otherwise the count would be 10.
    ecoGrid.Update(*CameraAt(95.0f, 95.0f));
    EXPECT_EQ(grid->GetUsedQuantity(), 9);
}

TEST(EcoGrid, DerivedCellSizeWidensTheWindow)
{
    // A cell size of 0 asks the grid to derive one from the view distance, here 50, which gives
    // 22, or 0.44 of the distance.
    EcoGrid ecoGrid(nullptr, Lattice().Get(), nullptr, Vector2f(100, 100), Vector2f(0, 0), false, false, 50.0f,
                    false, 0.0f);
    EXPECT_TRUE(ecoGrid.IsAutomaticSize());
    EXPECT_FLOAT_EQ(ecoGrid.GetCellSize(), 22.0f);
    EXPECT_EQ(ecoGrid.GetWindowRadius(), 2);

    // A view distance of 0 is replaced by 200, and the same share of 0.44 then gives cells of 88.
    EcoGrid defaults(nullptr, Lattice().Get(), nullptr, Vector2f(100, 100), Vector2f(0, 0), false, false, 0.0f,
                     false, 0.0f);
    EXPECT_FLOAT_EQ(defaults.GetViewDistance(), 200.0f);
    EXPECT_FLOAT_EQ(defaults.GetCellSize(), 88.0f);
}

TEST(EcoGrid, MergedCellsNameTheirMeshAfterTheFirstMember)
{
    Ptr<Node> source(new Node());
    source->AttachChild(Plant("fir", 12.0f, -3.0f).Get());
    source->AttachChild(Plant("fir2", 14.0f, -6.0f).Get());
    source->AttachChild(Plant("larch", 2.0f, 2.0f).Get());
    source->UpdateGS(0.0);
    // The origin is (0, -10), so z is counted from -10. The fir at (12, -3) has offsets 12 and 7
    // and goes to cell (1, 0), as does fir2 with 14 and 4. The larch at (2, 2) has offsets 2 and
    // 12 and goes to cell (0, 1).
    EcoGrid ecoGrid(nullptr, source.Get(), nullptr, Vector2f(20, 20), Vector2f(0, -10), true, false, 0.0f, false,
                    10.0f);
    Node* cell = ecoGrid.GetCellNode(CellCoord{1, 0});
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->GetUsedQuantity(), 1);
    Spatial* merged = cell->GetChild(0);
    ASSERT_TRUE(merged->IsDerived(EcoMesh::TYPE));
    EXPECT_EQ(merged->GetName(), String("fir_1_0"));
    auto* mesh = static_cast<EcoMesh*>(merged);
    // Two triangles of three vertices each are joined without sharing vertices.
    EXPECT_EQ(mesh->GetVertices()->GetVertexQuantity(), 6);
    EXPECT_EQ(mesh->GetIndices()->GetIndexQuantity(), 6);
    EXPECT_FALSE(mesh->IsDirty());
    // The second member's vertices were moved by its transform.
    VertexAccess* positions =
        mesh->GetVertices()->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true);
    // Vertex 3 is the first corner of fir2: -0.5 moved by 14 gives 13.5, and z becomes -6.
    EXPECT_FLOAT_EQ(positions->Get<float>(3)[0], 13.5f);
    EXPECT_FLOAT_EQ(positions->Get<float>(3)[2], -6.0f);
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::READ, true);
    // The last index of fir2 was 2 and is shifted by the three vertices of the fir before it,
    // giving 5.
    EXPECT_EQ(*indices->Get<uint32_t>(5), 5u);
    mesh->GetIndices()->ReleaseIndexAccess(indices);

    Node* other = ecoGrid.GetCellNode(CellCoord{0, 1});
    ASSERT_NE(other, nullptr);
    // A cell with a single plant follows the same naming: the plant's name, then the cell's x and
    // z.
    EXPECT_EQ(other->GetChild(0)->GetName(), String("larch_0_1"));
}

} // namespace EcoGridTestLocal
