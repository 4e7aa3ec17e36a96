/*
 * Turns a binary placement map into a grid of cells, each with one node of merged meshes per level
 * of detail. The constructor runs the whole chain: it settles the cell size, converts the
 * repository's meshes, lets ParseBinMap split the data into names and records, and hands both to
 * Fill. A record refers to its name by index, and that index also selects the list of meshes found
 * under the repository node of that name. The lists run from coarse to fine, so a position in a
 * list serves as the level number.
 */
#include "effects/ecomaps/BinEcoGrid.h"

#include "core/system/Log.h"
#include "effects/ecogrid/EcoCellIndex.h"
#include "scene/SceneUtils.h"
#include "scene/SelectiveUpdateDlodNode.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/TriMeshConversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Ro3 {

namespace {

// The smallest name entry: a four-byte length and at least one byte of text.
constexpr size_t kSmallestName = 5;

// Every lockable geometry of the subtree, depth first with children in order.
void CollectMeshes(Spatial* element, std::vector<LockableGeometry*>& meshes)
{
    if (element == nullptr)
        return;
    if (element->IsDerived(LockableGeometry::TYPE)) {
        meshes.push_back(static_cast<LockableGeometry*>(element));
        return;
    }
    if (!element->IsDerived(Node::TYPE))
        return;
    Node* node = static_cast<Node*>(element);
    for (int32_t i = 0; i < node->GetQuantity(); ++i)
        CollectMeshes(node->GetChild(i), meshes);
}

// A mesh without vertices counts 0 and so sorts as the coarsest.
int32_t VertexCount(const LockableGeometry* mesh)
{
    return mesh->GetVertices() != nullptr ? mesh->GetVertices()->GetVertexQuantity() : 0;
}

// Rx(a) Ry(b) Rz(c).
Matrix3f PlacementRotation(const float angles[3])
{
    const float ca = std::cos(angles[0]), sa = std::sin(angles[0]);
    const float cb = std::cos(angles[1]), sb = std::sin(angles[1]);
    const float cc = std::cos(angles[2]), sc = std::sin(angles[2]);
    const Matrix3f rx(1, 0, 0, 0, ca, -sa, 0, sa, ca);
    const Matrix3f ry(cb, 0, sb, 0, 1, 0, -sb, 0, cb);
    const Matrix3f rz(cc, -sc, 0, sc, cc, 0, 0, 0, 1);
    return rx * ry * rz;
}

} // namespace

BinEcoGrid::BinEcoGrid(const uint8_t* data, size_t size, Node* repository, Node* gridNode, int32_t sceneryLevel,
                       float viewDistance, float cellSize, const Array<float>* lodDistances)
{
    mGridNode = gridNode;
    mViewDistance = viewDistance > 0.0f ? viewDistance : 200.0f;
    mLodDistances = lodDistances;
    if (cellSize > 0.0f) {
        mCellSize = cellSize;
    } else {
        mAutomaticSize = true;
        // That is 0.44 of the view distance: the default of 200 gives cells of 88.
        mCellSize = mViewDistance * (2.0f + 1.0f / 5.0f) / 5.0f;
    }
    // Has to run before Fill, because CollectMeshes takes only lockable geometries and passes over
    // other leaves.
    if (repository != nullptr)
        ConvertTriMeshesToLMeshes(repository, 1, 1, 2);
    Array<String> names;
    Array<EcoPlacement> records;
    if (ParseBinMap(data, size, names, records))
        Fill(repository, names, records, sceneryLevel);
    mLastCameraCell = CellCoord{-1, -1};
}

BinEcoGrid::~BinEcoGrid() = default;

bool BinEcoGrid::ReadData(void* destination, const uint8_t*& cursor, size_t length, size_t& remaining)
{
    // A short read changes neither cursor nor remaining, so the two stay in step.
    if (remaining < length) {
        LogError("BinEcoGrid::ReadData: failed to read data");
        return false;
    }
    if (length > 0)
        std::memcpy(destination, cursor, length);
    cursor += length;
    remaining -= length;
    return true;
}

// The layout is a four-byte name count, then a four-byte length and the text for each name, then
// records up to the end of the data; the record count follows from the bytes left. Integers are
// taken in the machine's byte order. On false the arrays may be partly filled and must not be
// used.
bool BinEcoGrid::ParseBinMap(const uint8_t* data, size_t size, Array<String>& names, Array<EcoPlacement>& records)
{
    if (data == nullptr || size == 0) {
        LogError("BinEcoGrid::ParseBinMap: empty content");
        return false;
    }
    const uint8_t* cursor = data;
    size_t remaining = size;
    int32_t nameCount = 0;
    if (!ReadData(&nameCount, cursor, 4, remaining))
        return false;
    if (nameCount < 0)
        return false;
    // Every name takes at least five bytes, so a count beyond that cannot be
    // real: it is refused before the names are allocated.
    if (static_cast<size_t>(nameCount) > remaining / kSmallestName) {
        // With 21 bytes left at most 4 names fit, so a count of 5 ends here.
        LogError("BinEcoGrid::ReadData: failed to read data");
        return false;
    }
    names.SetQuantity(nameCount);
    for (int32_t i = 0; i < nameCount; ++i) {
        int32_t length = 0;
        if (!ReadData(&length, cursor, 4, remaining))
            return false;
        // An empty name is refused too, in keeping with the five-byte minimum used above.
        if (length <= 0)
            return false;
        if (remaining < static_cast<size_t>(length)) {
            LogError("BinEcoGrid::ReadData: failed to read data");
            return false;
        }
        names[i] = String(length, reinterpret_cast<const char*>(cursor));
        cursor += length;
        remaining -= static_cast<size_t>(length);
    }
    // At least one record is needed, and no bytes may be left over after the last whole one.
    if (remaining == 0 || remaining % RECORD_BYTES != 0 ||
        remaining / RECORD_BYTES > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        LogError("BinEcoGrid::ParseBinMap: invalid data");
        return false;
    }
    const int32_t recordCount = static_cast<int32_t>(remaining / RECORD_BYTES);
    records.SetQuantity(recordCount);
    for (int32_t j = 0; j < recordCount; ++j) {
        // The bytes land directly in the structure, so its memory layout has to match the stored
        // record.
        if (!ReadData(&records[j], cursor, RECORD_BYTES, remaining))
            return false;
    }
    return true;
}

// Runs in three steps: collect and sort the meshes of each name, hang one named node per record
// into its cell, then replace each cell's node by a level node of merged meshes. Unusable names
// and records are logged and passed over without making the answer false.
bool BinEcoGrid::Fill(Node* repository, const Array<String>& names, const Array<EcoPlacement>& records,
                      int32_t sceneryLevel)
{
    if (repository == nullptr) {
        LogError("BinEcoGrid::Fill: repository is empty");
        return false;
    }
    if (names.GetQuantity() == 0 || records.GetQuantity() == 0) {
        LogError("BinEcoGrid::Fill: invalid data");
        return false;
    }
    const int32_t nameCount = names.GetQuantity();
    // One list per name, at the index that records use as placeholder. A name that is not found
    // keeps an empty list, so the indexes after it stay right.
    std::vector<std::vector<LockableGeometry*>> meshLists(static_cast<size_t>(nameCount));
    for (int32_t p = 0; p < nameCount; ++p) {
        Object* found = repository->GetObjectByName(names[p]);
        if (found == nullptr || !found->IsDerived(Node::TYPE)) {
            LogError("BinEcoGrid::Fill: could not find node '%s'", names[p].GetText());
            continue;
        }
        std::vector<LockableGeometry*>& meshes = meshLists[static_cast<size_t>(p)];
        Node* node = static_cast<Node*>(found);
        for (int32_t i = 0; i < node->GetQuantity(); ++i)
            CollectMeshes(node->GetChild(i), meshes);
        // Coarsest first; meshes of equal size keep their order.
        std::stable_sort(meshes.begin(), meshes.end(), [](const LockableGeometry* a, const LockableGeometry* b) {
            return VertexCount(a) < VertexCount(b);
        });
        if (meshes.empty())
            LogError("BinEcoGrid::Fill: didn't find any meshes for node '%s'", names[p].GetText());
    }

    // The bounds take in every record, even those left out below, so the cell borders do not shift
    // with the scenery level.
    float minX = records[0].position[0];
    float maxX = minX;
    float minZ = records[0].position[2];
    float maxZ = minZ;
    for (const EcoPlacement& record : records) {
        minX = std::min(minX, record.position[0]);
        maxX = std::max(maxX, record.position[0]);
        minZ = std::min(minZ, record.position[2]);
        maxZ = std::max(maxZ, record.position[2]);
    }
    mOriginX = minX;
    mOriginZ = minZ;
    mExtentX = maxX - minX;
    mExtentZ = maxZ - minZ;

    for (int32_t j = 0; j < records.GetQuantity(); ++j) {
        const EcoPlacement& record = records[j];
        if (record.placeholder < 0 || record.placeholder >= nameCount) {
            LogError("BinEcoGrid::Fill: invalid id");
            continue;
        }
        if (record.minimumScenery > sceneryLevel)
            continue;
        Ptr<Node> placement(new Node(1, 1));
        // The record's index becomes the node's name; placementOf reads it back to find the
        // record.
        placement->SetName(String(std::to_string(j).c_str()));
        // Cells count from the smallest x and z: with origin -100 and cell size 88, x 100 gives
        // 200 / 88 = 2.27 and cell 2.
        const CellCoord key{
            EcoCellIndex(std::floor((static_cast<double>(record.position[0]) - mOriginX) / mCellSize)),
            EcoCellIndex(std::floor((static_cast<double>(record.position[2]) - mOriginZ) / mCellSize))};
        FindOrMakeCell(key).node->AttachChild(placement.Get());
    }

    // The record and mesh list of a placement node, or false (logged) when
    // its name or placeholder is no use.
    auto placementOf = [&](Spatial* child, const EcoPlacement*& record) {
        int32_t index = -1;
        if (!child->GetName().ToInt(index) || index < 0 || index >= records.GetQuantity() ||
            records[index].placeholder < 0 || records[index].placeholder >= nameCount) {
            LogError("BinEcoGrid::Fill: invalid placeholder id");
            return false;
        }
        record = &records[index];
        return true;
    };

    CellCoord key;
    for (EcoCell* cell = mCells->GetFirst(&key); cell != nullptr; cell = mCells->GetNext(&key)) {
        // Keeps the placement nodes alive while the cell is pointed at its new level node.
        Ptr<Node> source = cell->node;
        Ptr<SelectiveUpdateDlodNode> levels(new SelectiveUpdateDlodNode(1, 1));
        cell->node = levels.Get();
        // Levels go from coarse to fine and stop at the first w that no placement of the cell
        // calls for.
        for (int32_t w = 0;; ++w) {
            bool exists = false;
            for (int32_t i = 0; i < source->GetQuantity(); ++i) {
                Spatial* child = source->GetChild(i);
                const EcoPlacement* record = nullptr;
                if (child == nullptr || !placementOf(child, record))
                    continue;
                // A highest level of 2 with three meshes allows w 0 to 2. A negative highest level
                // does not call for any level, so such a placement shows only in levels that
                // another one brings about.
                if (record->highestLevel >= w &&
                    meshLists[static_cast<size_t>(record->placeholder)].size() > static_cast<size_t>(w)) {
                    exists = true;
                    break;
                }
            }
            if (!exists) {
                if (w == 0)
                    ++mCellsWithoutLevels;
                break;
            }
            SceneUtils::MergeList mergeList(0, 16);
            for (int32_t i = 0; i < source->GetQuantity(); ++i) {
                Spatial* child = source->GetChild(i);
                const EcoPlacement* record = nullptr;
                if (child == nullptr || !placementOf(child, record))
                    continue;
                const std::vector<LockableGeometry*>& meshes = meshLists[static_cast<size_t>(record->placeholder)];
                Transform& local = child->GetLocal();
                local.SetTranslate(Vector3f(record->position[0], record->position[1], record->position[2]));
                local.SetScale(Vector3f(record->scale[0], record->scale[1], record->scale[2]));
                local.SetRotate(PlacementRotation(record->rotation));
                if (meshes.empty())
                    continue;
                // A negative highest level keeps the coarsest mesh.
                const int32_t last = static_cast<int32_t>(meshes.size()) - 1;
                // A placement with no mesh of its own for this level repeats its finest allowed
                // one, so it does not vanish from finer levels: w 2, highest level 1 and three
                // meshes give mesh 1.
                const int32_t m = std::max(0, std::min({w, record->highestLevel, last}));
                mergeList.Append(SceneUtils::MergeItem{meshes[static_cast<size_t>(m)], local});
            }
            Ptr<Node> merged(new Node(1, 1));
            SceneUtils::MergeLGeometries(mergeList, merged.Get(), 4, 4, 2);
            // Counted once per level, so a placement merged into three levels adds three.
            mMeshesBefore += mergeList.GetQuantity();
            mMeshesAfter += merged->GetUsedQuantity();
            const int32_t n = levels->AttachChild(merged.Get());
            if (mLodDistances != nullptr && mLodDistances->GetQuantity() > 0) {
                // Past the end of the list the last distance is used again. Distances should fall
                // from level to level: with 200 and 80, level 0 first gets 0 to 200, then level 1
                // takes 0 to 80 and level 0 becomes 80 to 200.
                const float distance = (*mLodDistances)[std::min(w, mLodDistances->GetQuantity() - 1)];
                // The coarser level before moves out to start where this one ends.
                const float previousMaximum = n >= 1 ? levels->GetModelMaxDistance(n - 1) : 0.0f;
                levels->SetModelDistance(n, 0.0f, distance);
                if (n >= 1)
                    levels->SetModelDistance(n - 1, distance, previousMaximum);
            }
        }
        source = nullptr;
        if (levels->GetUsedQuantity() > 0) {
            // The bound read next depends on this update. The node has no parent yet, so the
            // centre comes out in the node's own frame.
            levels->UpdateGS(kEcoEarliestTime, true);
            if (const BoundingVolume* bound = levels->GetWorldBound())
                levels->SetModelCenter(bound->GetCenter());
        }
        if (mGridNode != nullptr)
            mGridNode->AttachChild(levels.Get());
    }
    LogInfo("eco system center x %.2f z %.2f, extent: x %.2f z %.2f, cell size: %.2f", mOriginX + mExtentX / 2,
            mOriginZ + mExtentZ / 2, mExtentX, mExtentZ, mCellSize);
    LogInfo("cell count: %i, cells w/o lods: %i", mCells->GetCount(), mCellsWithoutLevels);
    LogInfo("meshes before|after merging: %i | %i", mMeshesBefore, mMeshesAfter);
    return true;
}

} // namespace Ro3
