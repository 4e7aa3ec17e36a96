#pragma once
// The objects of one eco group cut into square cells on the ground plane,
// so that each frame only the cells around the camera hang under the grid
// node. Built from the node the placement answered (its objects sorted into
// cells and, when asked, the meshes of a cell that share texture and shader
// merged into one EcoMesh each), or by the binary eco map, which derives
// from it.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/GridCulling.h"
#include "scene/Node.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class Camera;
class Renderer;

// A cell's content: a plain node, or a level-of-detail node for binary maps.
struct EcoCell {
    Ptr<Node> node;
};

class EcoGrid {
public:
    using CellTable = HashTable<CellCoord, EcoCell>;

    // An empty grid with a 128-bucket table and no grid node: the start the
    // binary map builds on.
    EcoGrid();
    // Takes every child of the source node into the cell of its world bound's
    // centre (truncated offsets from the origin over the cell size); with
    // merge, the meshes of each cell are merged by texture and shader into
    // EcoMeshes named "<first>_<cx>_<cz>" and bound to the renderer (when one
    // is given). A cell size of 0 (or less) derives it from the view distance
    // (200 when that is 0 or less): view distance x 2.2 / 5.
    EcoGrid(Renderer* renderer, Node* source, Node* gridNode, const Vector2f& extent, const Vector2f& origin,
            bool merge, bool billboard, float viewDistance, bool animated, float cellSize);
    virtual ~EcoGrid();
    EcoGrid(const EcoGrid&) = delete;
    EcoGrid& operator=(const EcoGrid&) = delete;

    // Nothing while the camera stays in its cell; otherwise the grid node
    // gets exactly the non-empty cells of the window around the camera's
    // cell (radius 2, or view distance / cell size with a derived size).
    void Update(const Camera& camera);

    // The camera's cell: floor of the offsets from the origin over the cell
    // size, so that a camera left of or below the origin gets negative cells.
    CellCoord GetCameraCell(const Vector3f& position) const;
    int32_t GetWindowRadius() const;
    // The cells of the window around a cell, found by walking the list of
    // cells or by probing every key of the window (x outer, z inner); Update
    // walks while the table holds fewer cells than the window.
    void CollectFromList(const CellCoord& center, std::vector<CellCoord>& taken) const;
    void CollectFromWindow(const CellCoord& center, std::vector<CellCoord>& taken) const;

    float GetCellSize() const { return mCellSize; }
    float GetViewDistance() const { return mViewDistance; }
    bool IsAutomaticSize() const { return mAutomaticSize; }
    Vector2f GetOrigin() const { return Vector2f(mOriginX, mOriginZ); }
    Vector2f GetExtent() const { return Vector2f(mExtentX, mExtentZ); }
    Node* GetGridNode() const { return mGridNode.Get(); }
    const Array<CellCoord>& GetCellList() const { return mCellList; }
    int32_t GetCellCount() const { return mCells->GetCount(); }
    // The cell's node, null when the grid has no such cell.
    Node* GetCellNode(const CellCoord& cell) const;
    const CellCoord& GetLastCameraCell() const { return mLastCameraCell; }

protected:
    // The cell, made (with a new plain node) and listed when it is new.
    EcoCell& FindOrMakeCell(const CellCoord& cell);
    void MergeCell(Renderer* renderer, const CellCoord& key, Node& cellNode, bool billboard, bool animated);

    float mCellSize = 0.0f;
    float mViewDistance = 0.0f;
    bool mAutomaticSize = false;
    float mOriginX = 0.0f;
    float mOriginZ = 0.0f;
    float mExtentX = 0.0f;
    float mExtentZ = 0.0f;
    std::unique_ptr<CellTable> mCells;
    Array<CellCoord> mCellList;
    CellCoord mLastCameraCell;
    Ptr<Node> mGridNode;
    const Array<float>* mLodDistances = nullptr;
};

} // namespace Ro3
