/*
 * Sorts scene objects into square cells on the x/z plane and keeps only the cells near the camera
 * attached to a grid node. The constructor moves the source node's children into cell nodes, can
 * merge their geometries into EcoMesh objects, and updates each cell once. After that, Update does
 * the work: when the camera enters another cell it empties the grid node and attaches the cells of
 * the new window. The hash table and the cell list hold the same keys, which lets Update either
 * walk the list or probe the table.
 */
#include "effects/ecogrid/EcoGrid.h"

#include "effects/ecogrid/EcoCellIndex.h"
#include "effects/ecogrid/EcoMesh.h"
#include "render/LockableEffect.h"
#include "render/shaders/ShaderEffectDef.h"
#include "scene/Camera.h"
#include "scene/geometry/LockableGeometry.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace Ro3 {

namespace {

constexpr int32_t kTableFromNode = 1000;
constexpr int32_t kTableDefault = 128;

// What a merged mesh shares: the first texture of the geometry's first effect
// and the name of that effect's shader when it is an effect file.
struct MergeKey {
    const LTexture* texture = nullptr;
    String shader;
    bool operator==(const MergeKey& other) const { return texture == other.texture && shader == other.shader; }
};

// A geometry without effects gets the default key, so all such geometries in a cell fall into one
// group.
MergeKey KeyOf(const LockableGeometry& geometry)
{
    MergeKey key;
    const LockableEffect* effect = geometry.GetEffects().GetQuantity() > 0 ? geometry.GetEffect(0) : nullptr;
    if (effect == nullptr)
        return key;
    if (effect->GetTextureQuantity() > 0)
        key.texture = effect->GetTexture(0);
    const ShaderDef* shader = effect->GetShaderDef();
    if (shader != nullptr && shader->IsDerived(ShaderEffectDef::TYPE))
        key.shader = shader->GetName();
    return key;
}

} // namespace

EcoGrid::EcoGrid()
    : mCells(std::make_unique<CellTable>(kTableDefault)), mCellList(1000, 10), mLastCameraCell{-1, -1}
{
}

EcoGrid::EcoGrid(Renderer* renderer, Node* source, Node* gridNode, const Vector2f& extent, const Vector2f& origin,
                 bool merge, bool billboard, float viewDistance, bool animated, float cellSize)
    : mCellSize(cellSize), mViewDistance(viewDistance), mOriginX(origin.x), mOriginZ(origin.y), mExtentX(extent.x),
      mExtentZ(extent.y), mCells(std::make_unique<CellTable>(kTableFromNode)), mCellList(1000, 10),
      mLastCameraCell{-1, -1}, mGridNode(gridNode)
{
    // A size that is no positive number would put every object in one cell
    // or divide by zero: it is derived like a missing one.
    if (!(mCellSize > 0.0f)) {
        // The view distance is replaced only when the cell size has to be derived from it. A
        // distance of 200 gives cells of 200 x 2.2 / 5 = 88, and GetWindowRadius then answers
        // floor(200 / 88) = 2. The negated comparisons also catch NaN.
        if (!(mViewDistance > 0.0f))
            mViewDistance = 200.0f;
        mAutomaticSize = true;
        mCellSize = mViewDistance * 2.2f / 5.0f;
    }
    if (source != nullptr) {
        for (int32_t i = 0; i < source->GetQuantity() && source->GetChild(i) != nullptr; ++i) {
            // The pointer holds the child between leaving the source and entering its cell, when
            // no node refers to it.
            Ptr<Spatial> child = source->DetachChildAt(i);
            Vector3f centre;
            if (const BoundingVolume* bound = child->GetWorldBound())
                centre = bound->GetCenter();
            // Truncation rounds towards zero: with a cell size of 50, offsets of -40 and 40 both
            // give cell 0, whereas the floor in GetCameraCell gives -1 for -40.
            const CellCoord key{EcoCellIndex(std::trunc((static_cast<double>(centre.x) - mOriginX) / mCellSize)),
                                EcoCellIndex(std::trunc((static_cast<double>(centre.z) - mOriginZ) / mCellSize))};
            FindOrMakeCell(key).node->AttachChild(child.Get());
        }
        if (source->GetUsedQuantity() == 0)
            source->DetachAllChildren();
    }
    CellCoord key;
    for (EcoCell* cell = mCells->GetFirst(&key); cell != nullptr; cell = mCells->GetNext(&key)) {
        if (merge)
            MergeCell(renderer, key, *cell->node, billboard, animated);
        // Runs after merging, so the cell's world data come from the merged meshes and not from
        // the geometries they replaced.
        cell->node->UpdateGS(kEcoEarliestTime, true);
    }
    mLastCameraCell = CellCoord{-1, -1};
}

EcoGrid::~EcoGrid() = default;

EcoCell& EcoGrid::FindOrMakeCell(const CellCoord& key)
{
    if (EcoCell* cell = mCells->Find(key))
        return *cell;
    mCells->Insert(key, EcoCell{Ptr<Node>(new Node(1, 1))});
    // A key enters the list only together with its table entry, so it is listed once.
    // CollectFromList relies on this to avoid answering a cell twice.
    mCellList.Append(key);
    // Looked up again so that the reference is to the entry inside the table and not to the
    // temporary passed to Insert.
    return *mCells->Find(key);
}

void EcoGrid::MergeCell(Renderer* renderer, const CellCoord& key, Node& cellNode, bool billboard, bool animated)
{
    // Groups in the order their first member appears, so that a cell's
    // meshes come out in the same order in every run.
    std::vector<std::pair<MergeKey, std::vector<Ptr<LockableGeometry>>>> groups;
    for (int32_t i = 0; i < cellNode.GetQuantity(); ++i) {
        Spatial* child = cellNode.GetChild(i);
        // Children that are not geometries stay in the cell node unmerged.
        if (child == nullptr || !child->IsDerived(LockableGeometry::TYPE))
            continue;
        // Keeps the geometry alive after it is detached from the cell below.
        Ptr<LockableGeometry> geometry(static_cast<LockableGeometry*>(child));
        const MergeKey mergeKey = KeyOf(*geometry);
        auto group = groups.begin();
        while (group != groups.end() && !(group->first == mergeKey))
            ++group;
        if (group == groups.end()) {
            groups.emplace_back(mergeKey, std::vector<Ptr<LockableGeometry>>());
            group = groups.end() - 1;
        }
        group->second.push_back(geometry);
        cellNode.DetachChildAt(i);
    }
    for (auto& group : groups) {
        // A group with a single member becomes an EcoMesh too, so it gets the same billboard and
        // animation handling as larger groups.
        Ptr<EcoMesh> mesh(new EcoMesh(billboard, animated));
        for (const Ptr<LockableGeometry>& member : group.second)
            mesh->AddInstance(member.Get(), member->GetLocal());
        // A first member named pine in cell (3, -2) gives the mesh name pine_3_-2.
        const std::string suffix = "_" + std::to_string(key.x) + "_" + std::to_string(key.z);
        mesh->SetName(group.second.front()->GetName() + String(suffix.c_str()));
        // Creates the mesh's buffers, so it has to come before Bind.
        mesh->GenerateInstances();
        if (renderer != nullptr)
            mesh->Bind(renderer, nullptr);
        cellNode.AttachChild(mesh.Get());
    }
}

Node* EcoGrid::GetCellNode(const CellCoord& cell) const
{
    EcoCell* found = mCells->Find(cell);
    return found != nullptr ? found->node.Get() : nullptr;
}

CellCoord EcoGrid::GetCameraCell(const Vector3f& position) const
{
    return CellCoord{EcoCellIndex(std::floor((position.x - mOriginX) / mCellSize)),
                     EcoCellIndex(std::floor((position.z - mOriginZ) / mCellSize))};
}

int32_t EcoGrid::GetWindowRadius() const
{
    // With a cell size given by the caller the window is 5 by 5 cells, whatever the view distance.
    if (!mAutomaticSize)
        return 2;
    // A view distance many cells wide would make the window probe take
    // forever; the list walk covers any window, so the radius is held.
    const double radius = std::floor(static_cast<double>(mViewDistance) / mCellSize);
    return static_cast<int32_t>(std::max(0.0, std::min(radius, 4096.0)));
}

void EcoGrid::CollectFromList(const CellCoord& center, std::vector<CellCoord>& taken) const
{
    // 64-bit, because EcoCellIndex can answer the ends of the 32-bit range, where adding or
    // subtracting the radius would overflow.
    const int64_t g = GetWindowRadius();
    for (const CellCoord& cell : mCellList) {
        if (cell.x >= center.x - g && cell.x <= center.x + g && cell.z >= center.z - g && cell.z <= center.z + g)
            taken.push_back(cell);
    }
}

void EcoGrid::CollectFromWindow(const CellCoord& center, std::vector<CellCoord>& taken) const
{
    const int64_t g = GetWindowRadius();
    for (int64_t x = center.x - g; x <= center.x + g; ++x) {
        for (int64_t z = center.z - g; z <= center.z + g; ++z) {
            // No key in the table can lie outside 32 bits, and narrowing such a number would name
            // a wrong cell.
            if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max() ||
                z < std::numeric_limits<int32_t>::min() || z > std::numeric_limits<int32_t>::max())
                continue;
            const CellCoord key{static_cast<int32_t>(x), static_cast<int32_t>(z)};
            if (mCells->Find(key) != nullptr)
                taken.push_back(key);
        }
    }
}

void EcoGrid::Update(const Camera& camera)
{
    const CellCoord center = GetCameraCell(camera.GetWorld().GetTranslate());
    if (center == mLastCameraCell)
        return;
    if (mGridNode == nullptr)
        return;
    // The cells survive this because the table holds a pointer to each node.
    mGridNode->DetachAllChildren();
    // A radius of 2 gives a side of 5 and 25 window cells: a grid of 24 cells is walked by list,
    // one of 25 is probed by key. Either way the smaller number of steps is taken.
    const int64_t side = 2 * static_cast<int64_t>(GetWindowRadius()) + 1;
    std::vector<CellCoord> taken;
    if (mCells->GetCount() < side * side)
        CollectFromList(center, taken);
    else
        CollectFromWindow(center, taken);
    for (const CellCoord& key : taken) {
        Node* node = GetCellNode(key);
        if (node != nullptr && node->GetUsedQuantity() > 0)
            mGridNode->AttachChild(node);
    }
    // Stored only once the grid node is filled, so the early return for a missing grid node does
    // not mark the cell as handled.
    mLastCameraCell = center;
    mGridNode->UpdateGS(kEcoEarliestTime, true);
    mGridNode->UpdateRS();
}

} // namespace Ro3
