/*
 * Checks how BinEcoGrid turns a binary eco map into a grid of scene cells with levels of detail.
 * MapBytes writes the bytes, ParseBinMap splits them into names and placement records, and Fill
 * matches the names with the nodes of a repository; the constructor runs this whole chain and
 * merges the meshes of a cell level by level. Update then leaves only the cells near the camera
 * attached to the grid node. A record refers to its node through the name list: its placeholder is
 * an index into the names.
 */
#include "effects/ecomaps/BinEcoGrid.h"

#include "scene/CameraProjections.h"
#include "scene/DlodNode.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace BinEcoGridTestLocal {

using namespace Ro3;

// Writes a binary eco map the way the format lays it out.
struct MapBytes {
    std::vector<uint8_t> bytes;

    // Appends the four bytes in the machine's own order. Returning the object lets a map be
    // written as one chain, whose bytes are copied out before the temporary is gone.
    MapBytes& Int(int32_t value)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
        return *this;
    }
    // The length precedes the characters and no terminating zero follows, so "tree" takes 4 + 4 =
    // 8 bytes.
    MapBytes& Name(const std::string& name)
    {
        Int(static_cast<int32_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    // Copies the struct as it lies in memory, so the format's 48-byte record and EcoPlacement must
    // share one layout.
    MapBytes& Record(const EcoPlacement& record)
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(&record);
        bytes.insert(bytes.end(), raw, raw + sizeof(record));
        return *this;
    }
    MapBytes& Zeros(size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
};

EcoPlacement Placement(int32_t placeholder, float x, float z, int32_t highestLevel = 0, int32_t minimumScenery = 0)
{
    // Zeroed first so that fields not set below, such as the rotation, have known values when the
    // record is written and compared as bytes.
    EcoPlacement record{};
    record.placeholder = placeholder;
    record.position[0] = x;
    record.position[1] = 0.0f;
    record.position[2] = z;
    record.scale[0] = record.scale[1] = record.scale[2] = 1.0f;
    record.highestLevel = highestLevel;
    record.minimumScenery = minimumScenery;
    return record;
}

// A triangle list of the given number of vertices (a multiple of 3) near the origin.
Ptr<LMesh> MakeMesh(const char* name, int32_t vertexCount)
{
    Ptr<LMesh> mesh(new LMesh(vertexCount, vertexCount, 4, 4, 0));
    mesh->SetName(name);
    VertexAccess* positions = mesh->GetVertices()->GetVertexAccess(VertexInterface::WRITE,
                                                                   VertexDeclaration::USAGE_POSITION, 0, true);
    for (int32_t v = 0; v < vertexCount; ++v) {
        float* p = positions->Get<float>(v);
        // x runs through 0, 1, 2 and y is the number of the triangle, so vertex 4 lies at (1, 1,
        // 0.5).
        p[0] = static_cast<float>(v % 3);
        p[1] = static_cast<float>(v / 3);
        p[2] = 0.5f;
    }
    mesh->GetVertices()->ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    for (int32_t i = 0; i < vertexCount; ++i)
        *indices->Get<uint32_t>(i) = static_cast<uint32_t>(i);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    mesh->UpdateMS(false);
    return mesh;
}

// A repository with "tree" holding a detailed (6 vertices) mesh listed before
// a coarse (3 vertices) one, and "rock" without meshes.
Ptr<Node> MakeRepository()
{
    Ptr<Node> repository(new Node());
    Ptr<Node> tree(new Node());
    tree->SetName("tree");
    // The finer mesh comes first although level 0 is to be the coarse one, so levels cannot simply
    // follow the child order. The differing counts, 6 and 3, let LevelVertexCount tell which
    // meshes went into a level.
    tree->AttachChild(MakeMesh("tree_high", 6).Get());
    tree->AttachChild(MakeMesh("tree_low", 3).Get());
    repository->AttachChild(tree.Get());
    Ptr<Node> rock(new Node());
    rock->SetName("rock");
    repository->AttachChild(rock.Get());
    return repository;
}

int32_t LevelVertexCount(Node* levels, int32_t level)
{
    // The casts are unchecked: the level must exist and be a Node whose children are geometry.
    Node* merged = static_cast<Node*>(levels->GetChild(level));
    int32_t count = 0;
    for (int32_t i = 0; i < merged->GetQuantity(); ++i) {
        auto* mesh = static_cast<LockableGeometry*>(merged->GetChild(i));
        // GetQuantity counts slots, and a slot may be empty.
        if (mesh != nullptr)
            count += mesh->GetVertices()->GetVertexQuantity();
    }
    return count;
}

TEST(BinEcoGrid, ParseRefusesDamagedMaps)
{
    const std::string readFailure = "BinEcoGrid::ReadData: failed to read data";
    const std::string invalid = "BinEcoGrid::ParseBinMap: invalid data";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message; // empty: refused without a line
    };
    // Negative counts and lengths below 1 are refused silently, while those reaching beyond the
    // bytes give the read message. After the largest count, the zeros would read as a name of
    // length 0 and be refused silently, so the expected message means the count is checked first.
    // In the cut length, the bytes 0, 0, 0, 7 read as 117440512 on a little-endian machine, with 3
    // bytes left. What follows the names must be a nonzero multiple of 48 bytes, which 47, 49 and
    // 0 are not.
    const Case cases[] = {
        {"three bytes", MapBytes().Zeros(3).bytes, readFailure},
        {"no names and no records", MapBytes().Int(0).bytes, invalid},
        {"negative name count", MapBytes().Int(-1).Zeros(48).bytes, ""},
        {"name count beyond the bytes", MapBytes().Int(std::numeric_limits<int32_t>::max()).Zeros(48).bytes,
         readFailure},
        {"name count one beyond the bytes", MapBytes().Int(2).Name("tree").bytes, readFailure},
        {"name of length 0", MapBytes().Int(1).Int(0).Zeros(48).bytes, ""},
        {"name of negative length", MapBytes().Int(1).Int(-4).Zeros(48).bytes, ""},
        {"name longer than the file", MapBytes().Int(1).Int(200).Zeros(48).bytes, readFailure},
        {"name length cut short", MapBytes().Int(2).Name("tree").Zeros(3).Int(7).bytes, readFailure},
        {"47 record bytes", MapBytes().Int(1).Name("tree").Zeros(47).bytes, invalid},
        {"49 record bytes", MapBytes().Int(1).Name("tree").Zeros(49).bytes, invalid},
        {"names without records", MapBytes().Int(1).Name("tree").bytes, invalid},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so an earlier message cannot satisfy a later one.
        LogCapture log;
        Array<String> names;
        Array<EcoPlacement> records;
        EXPECT_FALSE(BinEcoGrid::ParseBinMap(c.bytes.data(), c.bytes.size(), names, records)) << c.what;
        if (c.message.empty())
            EXPECT_EQ(log.Count("BinEcoGrid::"), 0) << c.what;
        else
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
    }
}

TEST(BinEcoGrid, ParseRefusesEmptyContent)
{
    LogCapture log;
    Array<String> names;
    Array<EcoPlacement> records;
    // Each argument is wrong on its own: a null pointer with a size, then a valid pointer with a
    // size of 0.
    EXPECT_FALSE(BinEcoGrid::ParseBinMap(nullptr, 10, names, records));
    const uint8_t byte = 0;
    EXPECT_FALSE(BinEcoGrid::ParseBinMap(&byte, 0, names, records));
    EXPECT_EQ(log.Count("BinEcoGrid::ParseBinMap: empty content"), 2);
}

TEST(BinEcoGrid, ParseReadsNamesAndRecords)
{
    const std::vector<uint8_t> one = MapBytes().Int(1).Name("tree").Zeros(48).bytes;
    Array<String> names;
    Array<EcoPlacement> records;
    ASSERT_TRUE(BinEcoGrid::ParseBinMap(one.data(), one.size(), names, records));
    ASSERT_EQ(names.GetQuantity(), 1);
    EXPECT_EQ(names[0], String("tree"));
    EXPECT_EQ(records.GetQuantity(), 1);

    EcoPlacement first = Placement(1, 10.5f, -3.0f, 2, 1);
    first.rotation[1] = 0.25f;
    first.scale[2] = 3.0f;
    // Count and names take 4 + 5 + 12 = 21 bytes, so the records start at an offset that is not a
    // multiple of 4.
    const std::vector<uint8_t> two =
        MapBytes().Int(2).Name("a").Name("fir tree").Record(first).Record(Placement(0, 1.0f, 2.0f)).bytes;
    ASSERT_TRUE(BinEcoGrid::ParseBinMap(two.data(), two.size(), names, records));
    // The arrays still held the earlier result, so 2 names and not 3 show that parsing replaces
    // their content.
    ASSERT_EQ(names.GetQuantity(), 2);
    EXPECT_EQ(names[1], String("fir tree"));
    ASSERT_EQ(records.GetQuantity(), 2);
    EXPECT_EQ(std::memcmp(&records[0], &first, sizeof(first)), 0);
    EXPECT_EQ(records[1].position[2], 2.0f);
}

TEST(BinEcoGrid, ReadDataStopsAtTheEnd)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    const uint8_t* cursor = bytes;
    size_t remaining = sizeof(bytes);
    uint8_t target[4] = {};
    LogCapture log;
    ASSERT_TRUE(BinEcoGrid::ReadData(target, cursor, 4, remaining));
    EXPECT_EQ(target[3], 4);
    EXPECT_EQ(remaining, 2u);
    // Four bytes are asked for and two are left: none are taken, and cursor and remaining stay
    // where the last good read put them.
    EXPECT_FALSE(BinEcoGrid::ReadData(target, cursor, 4, remaining));
    EXPECT_EQ(remaining, 2u);
    EXPECT_EQ(cursor, bytes + 4);
    EXPECT_TRUE(log.Contains("BinEcoGrid::ReadData: failed to read data"));
}

TEST(BinEcoGrid, SceneryLevelsChooseThePlacements)
{
    // Cells of 10: (0, 0) holds two trees, (3, 0) one shown only from scenery
    // level 2, (0, 2) a rock without meshes; one record names no placeholder.
    const std::vector<uint8_t> map = MapBytes()
                                         .Int(2)
                                         .Name("tree")
                                         .Name("rock")
                                         .Record(Placement(0, 0.0f, 0.0f))
                                         .Record(Placement(0, 5.0f, 5.0f, 1))
                                         .Record(Placement(0, 35.0f, 0.0f, 0, 2))
                                         .Record(Placement(1, 0.0f, 25.0f))
                                         .Record(Placement(7, 0.0f, 0.0f))
                                         .bytes;
    struct Case {
        int32_t scenery;
        int32_t cells;
    };
    for (const Case c : {Case{1, 2}, Case{2, 3}}) {
        LogCapture log;
        Ptr<Node> grid(new Node());
        BinEcoGrid ecoGrid(map.data(), map.size(), MakeRepository().Get(), grid.Get(), c.scenery, 100.0f, 10.0f,
                           nullptr);
        // Divided by 10, x 35 falls into column 3 and z 25 into row 2. Scenery 1 leaves out the
        // record with a minimum of 2, which gives 2 cells; scenery 2 adds the third. The rock's
        // cell is counted although it has no levels.
        EXPECT_EQ(ecoGrid.GetCellCount(), c.cells) << c.scenery;
        // The level-2 record widens the bounds at every level.
        EXPECT_EQ(ecoGrid.GetOrigin(), Vector2f(0.0f, 0.0f));
        EXPECT_EQ(ecoGrid.GetExtent(), Vector2f(35.0f, 25.0f));
        EXPECT_EQ(ecoGrid.GetCellsWithoutLevels(), 1);
        // Placeholder 7 lies past the two names; its record is reported and the others are still
        // placed.
        EXPECT_TRUE(log.Contains("BinEcoGrid::Fill: invalid id"));
        EXPECT_TRUE(log.Contains("BinEcoGrid::Fill: didn't find any meshes for node 'rock'"));
        EXPECT_TRUE(log.Contains("cell count: " + std::to_string(c.cells) + ", cells w/o lods: 1"));
        EXPECT_EQ(ecoGrid.GetCellNode(CellCoord{3, 0}) != nullptr, c.scenery >= 2);
    }
}

TEST(BinEcoGrid, LevelsTakeTheMeshesTheRecordsAllow)
{
    // One tree allowed level 1, one kept at level 0, one asking for more
    // levels than the placeholder has.
    const std::vector<uint8_t> map = MapBytes()
                                         .Int(1)
                                         .Name("tree")
                                         .Record(Placement(0, 0.0f, 0.0f, 1))
                                         .Record(Placement(0, 1.0f, 1.0f, 0))
                                         .Record(Placement(0, 2.0f, 2.0f, 5))
                                         .bytes;
    Ptr<Node> grid(new Node());
    // One far limit for each level, coarse first. A level begins where the next finer one ends,
    // and the finest begins at 0.
    Array<float> distances(0, 1);
    distances.Append(300.0f);
    distances.Append(80.0f);
    LogCapture log;
    BinEcoGrid ecoGrid(map.data(), map.size(), MakeRepository().Get(), grid.Get(), 0, 100.0f, 10.0f, &distances);
    Node* cell = ecoGrid.GetCellNode(CellCoord{0, 0});
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->IsDerived(DlodNode::TYPE));
    auto* levels = static_cast<DlodNode*>(cell);
    ASSERT_EQ(levels->GetUsedQuantity(), 2);
    // Level 0: three coarse meshes; level 1: detailed, coarse, detailed.
    EXPECT_EQ(LevelVertexCount(levels, 0), 9);
    // 6 + 3 + 6 = 15: the second record stays with its coarse mesh even here, and the third one's
    // 5 is limited to the tree's highest level, 1.
    EXPECT_EQ(LevelVertexCount(levels, 1), 15);
    // Level 1 is shown up to 80, the coarse level from 80 to 300.
    EXPECT_EQ(levels->GetModelMinDistance(1), 0.0f);
    EXPECT_EQ(levels->GetModelMaxDistance(1), 80.0f);
    EXPECT_EQ(levels->GetModelMinDistance(0), 80.0f);
    EXPECT_EQ(levels->GetModelMaxDistance(0), 300.0f);
    EXPECT_EQ(ecoGrid.GetMeshesBeforeMerging(), 6);
    // Three meshes on each of two levels make the 6 before merging, and each level becomes one
    // mesh.
    EXPECT_EQ(ecoGrid.GetMeshesAfterMerging(), 2);
    EXPECT_TRUE(log.Contains("meshes before|after merging: 6 | 2"));
}

TEST(BinEcoGrid, DerivedCellSizeAndFirstUpdate)
{
    const std::vector<uint8_t> map =
        MapBytes().Int(1).Name("tree").Record(Placement(0, 0.0f, 0.0f)).Record(Placement(0, 500.0f, 0.0f)).bytes;
    Ptr<Node> grid(new Node());
    BinEcoGrid ecoGrid(map.data(), map.size(), MakeRepository().Get(), grid.Get(), 0, 0.0f, 0.0f, nullptr);
    EXPECT_TRUE(ecoGrid.IsAutomaticSize());
    EXPECT_FLOAT_EQ(ecoGrid.GetViewDistance(), 200.0f);
    EXPECT_FLOAT_EQ(ecoGrid.GetCellSize(), 88.0f);
    EXPECT_EQ(ecoGrid.GetLastCameraCell(), (CellCoord{-1, -1}));
    // Until the first Update all cells are attached, whatever their distance.
    EXPECT_EQ(grid->GetUsedQuantity(), 2);

    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    camera->GetLocal().SetTranslate(Vector3f(10.0f, 0.0f, 10.0f));
    camera->UpdateGS(0.0);
    // The camera stands in column 0, while the tree at x 500 is in column floor(500 / 88) = 5, out
    // of reach, so its cell is detached.
    ecoGrid.Update(*camera);
    // Radius floor(200 / 88) = 2: only the cell at the origin is near.
    EXPECT_EQ(grid->GetUsedQuantity(), 1);
    EXPECT_EQ(grid->GetChild(0), ecoGrid.GetCellNode(CellCoord{0, 0}));
}

TEST(BinEcoGrid, FillRefusesMissingParts)
{
    Array<String> names;
    Array<EcoPlacement> records;
    LogCapture log;
    BinEcoGrid empty(nullptr, 0, nullptr, nullptr, 0, 0.0f, 0.0f, nullptr);
    EXPECT_EQ(empty.GetCellCount(), 0);
    EXPECT_FALSE(empty.Fill(nullptr, names, records, 0));
    EXPECT_TRUE(log.Contains("BinEcoGrid::Fill: repository is empty"));
    EXPECT_FALSE(empty.Fill(MakeRepository().Get(), names, records, 0));
    EXPECT_TRUE(log.Contains("BinEcoGrid::Fill: invalid data"));

    names.Append(String("nothing"));
    records.Append(Placement(0, 0.0f, 0.0f));
    // A name without a node in the repository is reported but does not make Fill fail.
    EXPECT_TRUE(empty.Fill(MakeRepository().Get(), names, records, 0));
    EXPECT_TRUE(log.Contains("BinEcoGrid::Fill: could not find node 'nothing'"));
}

} // namespace BinEcoGridTestLocal
