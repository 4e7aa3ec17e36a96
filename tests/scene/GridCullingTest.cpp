// The grid that finds the cells of a large mesh around the camera: radii from
// distances, the cell of a point, the visible-cell search by list and by
// square, the change flag, and its records of each file version.
#include "core/objects/Ptr.h"
#include "core/objects/Stream.h"
#include "scene/CameraProjections.h"
#include "scene/GridCulling.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace GridCullingTestLocal {

using namespace Ro3;
using Ro3Test::As;
using Ro3Test::LoadOne;
using Ro3Test::SaveOne;

using Cells = std::vector<std::pair<int32_t, int32_t>>;

Cells ToCells(const Array<CellCoord>& list)
{
    Cells cells;
    for (int32_t i = 0; i < list.GetQuantity(); ++i)
        cells.emplace_back(list[i].x, list[i].z);
    return cells;
}

Cells Sorted(Cells cells)
{
    std::sort(cells.begin(), cells.end());
    return cells;
}

// A flat box over cell (x, z) of a grid of size `size`.
OrientedBox CellBox(int32_t x, int32_t z, float size)
{
    OrientedBox box;
    box.center = Vector3f((static_cast<float>(x) + 0.5f) * size, 0.0f, (static_cast<float>(z) + 0.5f) * size);
    box.extent[0] = size / 2;
    box.extent[1] = 1.0f;
    box.extent[2] = size / 2;
    return box;
}

// Looks straight down from the height onto (x, z): the ground it sees spans
// about ±height around that point (90 degrees, square).
Ptr<PerspectiveCamera> DownCamera(float x, float z, float height)
{
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->SetFrustumFov(90.0f, 1.0f, 1.0f, 10000.0f);
    camera->SetFrame(Vector3f(x, height, z), Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, -1, 0));
    return camera;
}

Ptr<GridCulling> FullGrid(int32_t from, int32_t to, float size)
{
    Ptr<GridCulling> grid(new GridCulling(size, size, 17));
    for (int32_t x = from; x <= to; ++x)
        for (int32_t z = from; z <= to; ++z)
            grid->AddCell(CellCoord{x, z}, CellBox(x, z, size));
    return grid;
}

TEST(GridCulling, RadiiFollowTheDistances)
{
    Ptr<GridCulling> grid(new GridCulling(100.0f, 50.0f, 8));
    EXPECT_EQ(grid->GetCullRadius(), 3);
    EXPECT_EQ(grid->GetExcludeRadius(), 0);
    EXPECT_FALSE(grid->IsExcludeEnabled());
    struct Case {
        float distance;
        int32_t radius;
    };
    const Case cull[] = {{250.0f, 4}, {200.0f, 3}, {0.0f, 1}, {1.0f, 2}, {-250.0f, -1}};
    for (const Case& c : cull) {
        grid->SetCullDistance(c.distance);
        EXPECT_EQ(grid->GetCullRadius(), c.radius) << c.distance;
        EXPECT_EQ(grid->GetCullDistance(), c.distance);
    }
    grid->SetExcludeDistance(50.0f);
    EXPECT_EQ(grid->GetExcludeRadius(), 2);
    EXPECT_TRUE(grid->IsExcludeEnabled());
    grid->SetExcludeDistance(0.0f);
    EXPECT_EQ(grid->GetExcludeRadius(), 1);
    EXPECT_FALSE(grid->IsExcludeEnabled());
}

TEST(GridCulling, CellOfAPointFallsOneLowerOnNegativeBorders)
{
    Ptr<GridCulling> grid(new GridCulling(100.0f, 10.0f, 8));
    struct Case {
        float x;
        float z;
        int32_t cellX;
        int32_t cellZ;
    };
    const Case cases[] = {{-100.0f, 0.0f, -2, 0}, {-50.0f, -5.0f, -1, -1}, {0.0f, 0.0f, 0, 0},
                          {99.9f, 9.9f, 0, 0},    {100.0f, 10.0f, 1, 1},  {-200.0f, -10.0f, -3, -2},
                          {-150.0f, 25.0f, -2, 2}};
    for (const Case& c : cases) {
        const CellCoord cell = grid->GetCellOf(c.x, c.z);
        EXPECT_EQ(cell.x, c.cellX) << c.x;
        EXPECT_EQ(cell.z, c.cellZ) << c.z;
    }
}

TEST(GridCulling, FindsTheCellsInTheSquareThatTheCameraSees)
{
    // Cells of 100 from -5 to 5; the camera 140 over (50, 50) sees x and z
    // from about -90 to 190: cells -1 to 1.
    Ptr<GridCulling> grid = FullGrid(-5, 5, 100.0f);
    Ptr<PerspectiveCamera> camera = DownCamera(50.0f, 50.0f, 140.0f);
    grid->SetCullDistance(250.0f); // radius 4: the view, not the square, limits
    const uint32_t planeState = 0x15u;
    camera->SetPlaneState(planeState);
    grid->Update(camera.Get());
    EXPECT_EQ(camera->GetPlaneState(), planeState);
    EXPECT_TRUE(grid->IsChanged());
    Cells expected;
    for (int32_t x = -1; x <= 1; ++x)
        for (int32_t z = -1; z <= 1; ++z)
            expected.emplace_back(x, z);
    // 121 cells stored, 81 in the square: the square walk, x by x.
    EXPECT_EQ(ToCells(grid->GetVisibleCells()), expected);
}

TEST(GridCulling, RadiusAndExclusionShapeTheSquare)
{
    Ptr<GridCulling> grid = FullGrid(-5, 5, 100.0f);
    // This camera sees every cell from -3 to 4; the radius limits.
    Ptr<PerspectiveCamera> camera = DownCamera(50.0f, 50.0f, 400.0f);
    grid->SetCullDistance(0.0f); // radius 1
    grid->Update(camera.Get());
    Cells square;
    for (int32_t x = -1; x <= 1; ++x)
        for (int32_t z = -1; z <= 1; ++z)
            square.emplace_back(x, z);
    EXPECT_EQ(ToCells(grid->GetVisibleCells()), square);

    struct Case {
        float cullDistance;
        float excludeDistance;
        int32_t innerRadius; // -1: none left out
        int32_t outerRadius;
    };
    const Case cases[] = {{100.0f, 0.5f, 2, 2}, {200.0f, 0.5f, 2, 3}, {200.0f, 0.0f, -1, 3}, {150.0f, 50.0f, 2, 3}};
    float height = 401.0f;
    for (const Case& c : cases) {
        grid->SetCullDistance(c.cullDistance);
        grid->SetExcludeDistance(c.excludeDistance);
        // A new frame each time, so the grid searches again.
        Ptr<PerspectiveCamera> frame = DownCamera(50.0f, 50.0f, height++);
        grid->Update(frame.Get());
        Cells expectedCells;
        for (int32_t x = -c.outerRadius; x <= c.outerRadius; ++x)
            for (int32_t z = -c.outerRadius; z <= c.outerRadius; ++z)
                if (std::max(std::abs(x), std::abs(z)) > c.innerRadius)
                    expectedCells.emplace_back(x, z);
        EXPECT_EQ(ToCells(grid->GetVisibleCells()), expectedCells) << c.cullDistance << " " << c.excludeDistance;
    }
}

TEST(GridCulling, SameCameraFrameTwiceLeavesChangedFalse)
{
    Ptr<GridCulling> grid = FullGrid(-3, 3, 100.0f);
    Ptr<PerspectiveCamera> camera = DownCamera(50.0f, 50.0f, 140.0f);
    grid->Update(camera.Get());
    ASSERT_TRUE(grid->IsChanged());
    const Cells first = ToCells(grid->GetVisibleCells());
    grid->Update(camera.Get());
    EXPECT_FALSE(grid->IsChanged());
    EXPECT_EQ(ToCells(grid->GetVisibleCells()), first);
    // A frame that moves but sees the same cells is no change either.
    Ptr<PerspectiveCamera> nudged = DownCamera(52.0f, 50.0f, 140.0f);
    grid->Update(nudged.Get());
    EXPECT_FALSE(grid->IsChanged());
    EXPECT_EQ(ToCells(grid->GetPreviousVisibleCells()), first);
    Ptr<PerspectiveCamera> away = DownCamera(250.0f, 50.0f, 140.0f);
    grid->Update(away.Get());
    EXPECT_TRUE(grid->IsChanged());
    grid->Update(nullptr);
    EXPECT_FALSE(grid->IsChanged());
}

TEST(GridCulling, SparseGridFindsTheSameCellsByListAsBySquare)
{
    // Five cells, radius 3: 5 < 49, so Update walks the list; a cell missing
    // from the table inside the square is skipped by both walks.
    Ptr<GridCulling> grid(new GridCulling(100.0f, 100.0f, 4));
    const Cells stored = {{2, 1}, {-1, -1}, {0, 3}, {4, 0}, {-3, 2}};
    for (const auto& [x, z] : stored)
        ASSERT_TRUE(grid->AddCell(CellCoord{x, z}, CellBox(x, z, 100.0f)));
    Ptr<PerspectiveCamera> camera = DownCamera(50.0f, 50.0f, 5000.0f);
    grid->Update(camera.Get());
    // (4, 0) lies outside radius 3; the list keeps the file order.
    EXPECT_EQ(ToCells(grid->GetVisibleCells()), (Cells{{2, 1}, {-1, -1}, {0, 3}, {-3, 2}}));

    Array<CellCoord> byList;
    Array<CellCoord> bySquare;
    grid->CollectFromList(*camera, CellCoord{0, 0}, byList);
    grid->CollectFromSquare(*camera, CellCoord{0, 0}, bySquare);
    EXPECT_EQ(Sorted(ToCells(byList)), Sorted(ToCells(bySquare)));
    EXPECT_EQ(ToCells(bySquare), (Cells{{-3, 2}, {-1, -1}, {0, 3}, {2, 1}}));

    // A narrow view: both walks drop the same culled cells.
    Ptr<PerspectiveCamera> narrow = DownCamera(250.0f, 150.0f, 60.0f);
    byList.SetQuantity(0);
    bySquare.SetQuantity(0);
    grid->CollectFromList(*narrow, CellCoord{2, 1}, byList);
    grid->CollectFromSquare(*narrow, CellCoord{2, 1}, bySquare);
    EXPECT_EQ(ToCells(byList), (Cells{{2, 1}}));
    EXPECT_EQ(ToCells(bySquare), (Cells{{2, 1}}));
}

TEST(GridCulling, RepeatedCellIsRefused)
{
    Ptr<GridCulling> grid(new GridCulling(10.0f, 10.0f, 3));
    EXPECT_TRUE(grid->AddCell(CellCoord{1, 2}, CellBox(1, 2, 10.0f)));
    EXPECT_FALSE(grid->AddCell(CellCoord{1, 2}, CellBox(7, 7, 10.0f)));
    EXPECT_EQ(grid->GetCellQuantity(), 1);
    EXPECT_EQ(grid->GetAllCells().GetQuantity(), 1);
    ASSERT_NE(grid->FindCell(CellCoord{1, 2}), nullptr);
    EXPECT_EQ(grid->FindCell(CellCoord{1, 2})->GetCenter(), CellBox(1, 2, 10.0f).center);
    EXPECT_EQ(grid->FindCell(CellCoord{2, 1}), nullptr);
}

struct StoredCell {
    int32_t x;
    int32_t z;
    OrientedBox box;
};

struct GridRecord {
    float sizeX = 100.0f;
    float sizeZ = 100.0f;
    int32_t extra = 7;
    int32_t tableSize = 5;
    int32_t storedCount = -1; // -1: the number of cells
    std::vector<StoredCell> cells;
    int32_t cullRadius = 4;
    int32_t excludeRadius = 2;
    bool excludeEnabled = true;
    float cullDistance = 250.0f;
};

// The file our writer makes of one grid, in the layout of a version: the
// scene-object part is the name and no controllers; boxes carry their axes
// above 1.8 and the radii follow above 1.5.
std::vector<uint8_t> GridFile(int minor, const GridRecord& record)
{
    Ro3Test::ObjectFileBytes file;
    file.Header(1, minor);
    if (minor >= 7)
        file.I32(0); // size flag
    file.I32(0);     // externals
    if (minor >= 4)
        file.I32(0); // class definitions
    file.Str("Top Level");
    const size_t start = file.Position();
    file.Str("Ro3.GridCulling");
    const size_t idAt = file.Pointer();
    file.Str("track-Grid");
    file.I32(0); // controllers
    file.F32(record.sizeX);
    file.F32(record.sizeZ);
    file.I32(record.extra);
    file.I32(record.tableSize);
    file.I32(record.storedCount >= 0 ? record.storedCount : static_cast<int32_t>(record.cells.size()));
    for (const StoredCell& cell : record.cells) {
        file.I32(cell.x);
        file.I32(cell.z);
        for (int i = 0; i < 3; ++i)
            file.F32(cell.box.center[i]);
        for (float extent : cell.box.extent)
            file.F32(extent);
        if (minor > 8)
            for (const Vector3f& axis : cell.box.axis)
                for (int i = 0; i < 3; ++i)
                    file.F32(axis[i]);
    }
    if (minor > 5) {
        file.I32(record.cullRadius);
        file.I32(record.excludeRadius);
        file.U8(record.excludeEnabled ? 1 : 0);
        file.F32(record.cullDistance);
    }
    if (minor >= 4)
        file.I32(0); // instance attributes
    file.Patch(idAt, file.RecordId(start, file.Position()));
    return file.data;
}

GridRecord ThreeCells()
{
    GridRecord record;
    OrientedBox turned = CellBox(-2, 0, 100.0f);
    turned.axis[0] = Vector3f(0, 0, 1);
    turned.axis[2] = Vector3f(-1, 0, 0);
    // Table order of 5 buckets by x: 4 → bucket 2, and -2 (taken as
    // 4294967294, which is 4 modulo 5) → bucket 2 as well, inserted later so
    // heading the chain; 1 → bucket 3.
    record.cells = {{4, 1, CellBox(4, 1, 100.0f)}, {-2, 0, turned}, {1, -3, CellBox(1, -3, 100.0f)}};
    return record;
}

TEST(GridCulling, RecordsOfEachVersionLoad)
{
    const GridRecord record = ThreeCells();
    for (int minor : {5, 8, 10}) {
        Ptr<Object> loaded = LoadOne(GridFile(minor, record));
        auto* grid = As<GridCulling>(loaded);
        ASSERT_NE(grid, nullptr) << minor;
        EXPECT_EQ(grid->GetCellSizeX(), 100.0f);
        EXPECT_EQ(grid->GetGridExtra(), 7);
        EXPECT_EQ(grid->GetCellTableSize(), 5);
        EXPECT_EQ(ToCells(grid->GetAllCells()), (Cells{{4, 1}, {-2, 0}, {1, -3}})) << minor;
        const BoxBV* turned = grid->FindCell(CellCoord{-2, 0});
        ASSERT_NE(turned, nullptr);
        EXPECT_EQ(turned->GetCenter(), record.cells[1].box.center);
        // Boxes of 1.8 and older have the unit axes.
        EXPECT_EQ(turned->GetBox().axis[0], minor > 8 ? Vector3f(0, 0, 1) : Vector3f(1, 0, 0)) << minor;
        // Files of 1.5 keep the defaults.
        EXPECT_EQ(grid->GetCullRadius(), minor > 5 ? 4 : 3) << minor;
        EXPECT_EQ(grid->GetExcludeRadius(), minor > 5 ? 2 : 0);
        EXPECT_EQ(grid->IsExcludeEnabled(), minor > 5);
        EXPECT_EQ(grid->GetCullDistance(), minor > 5 ? 250.0f : 0.0f);
    }
}

TEST(GridCulling, SavesCellsInTableOrderAsTheCurrentLayout)
{
    Ptr<Object> loaded = LoadOne(GridFile(10, ThreeCells()));
    auto* grid = As<GridCulling>(loaded);
    ASSERT_NE(grid, nullptr);
    GridRecord tableOrder = ThreeCells();
    std::swap(tableOrder.cells[0], tableOrder.cells[1]);
    EXPECT_EQ(SaveOne(grid), GridFile(10, tableOrder));
    Stream current;
    Stream older;
    older.SetVersion(StreamVersion(1, 5));
    EXPECT_EQ(grid->GetDiskUsed(current) - grid->GetDiskUsed(older), 3 * 36 + 13);
}

TEST(GridCulling, BadRecordsFailTheLoadWithALine)
{
    struct Case {
        const char* what;
        GridRecord record;
        const char* line;
    };
    std::vector<Case> cases;
    GridRecord noBuckets = ThreeCells();
    noBuckets.tableSize = 0;
    cases.push_back({"no buckets", noBuckets, "'track-Grid' has a cell table of 0 buckets"});
    GridRecord negativeBuckets = ThreeCells();
    negativeBuckets.tableSize = -4;
    cases.push_back({"negative buckets", negativeBuckets, "cell table of -4 buckets"});
    GridRecord hugeTable = ThreeCells();
    hugeTable.tableSize = 0x7FFFFFFF;
    cases.push_back({"huge table", hugeTable, "more than the file can back"});
    GridRecord flat = ThreeCells();
    flat.sizeZ = 0.0f;
    cases.push_back({"zero cell size", flat, "has cells of size 100 by 0"});
    GridRecord tooMany = ThreeCells();
    tooMany.storedCount = 4;
    cases.push_back({"count beyond the bytes", tooMany, "GridCulling cell"});
    GridRecord far = ThreeCells();
    far.cells[1].x = GridCulling::MAX_CELL_INDEX + 1;
    cases.push_back({"cell outside", far, "lies outside the grid"});
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(LoadOne(GridFile(10, c.record))) << c.what;
        EXPECT_TRUE(log.Contains(c.line)) << c.what;
    }
}

TEST(GridCulling, StoredRadiiOfAnySizeSearchOnlyTheStoredCells)
{
    // A radius whose square no integer holds walks the list of three cells;
    // a negative one finds nothing.
    struct Case {
        int32_t radius;
        size_t found;
    };
    const Case cases[] = {{0x7FFFFFFF, 3}, {46341, 3}, {-5, 0}, {INT32_MIN, 0}};
    Ptr<PerspectiveCamera> camera = DownCamera(50.0f, 50.0f, 5000.0f);
    for (const Case& c : cases) {
        GridRecord record = ThreeCells();
        record.cullRadius = c.radius;
        record.excludeEnabled = false;
        Ptr<Object> loaded = LoadOne(GridFile(10, record));
        auto* grid = As<GridCulling>(loaded);
        ASSERT_NE(grid, nullptr) << c.radius;
        grid->Update(camera.Get());
        EXPECT_EQ(ToCells(grid->GetVisibleCells()).size(), c.found) << c.radius;
    }
}

TEST(GridCulling, RepeatedCellInARecordIsLeftOutWithALine)
{
    GridRecord record = ThreeCells();
    record.cells.push_back({4, 1, CellBox(0, 0, 1.0f)});
    LogCapture log;
    Ptr<Object> loaded = LoadOne(GridFile(10, record));
    auto* grid = As<GridCulling>(loaded);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(log.Contains("GridCulling::Load: 'track-Grid' holds cell (4, 1) twice"));
    EXPECT_EQ(grid->GetCellQuantity(), 3);
    EXPECT_EQ(grid->FindCell(CellCoord{4, 1})->GetCenter(), CellBox(4, 1, 100.0f).center);
}

} // namespace GridCullingTestLocal
