#pragma once
// Divides a large mesh (a track surface stored as a sliced mesh) into a
// horizontal grid of cells, each with an oriented box. Before the mesh is
// drawn the grid is updated with the camera: it finds the cells within a
// square around the camera's cell that lie inside the view, and says whether
// that list changed, so that the mesh rewrites its indices only then.
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "scene/BoxBV.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class Camera;

// A cell of the grid: its index along world x and along world z (the sliced
// meshes call the second one y).
struct CellCoord {
    int32_t x = 0;
    int32_t z = 0;
    bool operator==(const CellCoord& other) const { return x == other.x && z == other.z; }
    bool operator!=(const CellCoord& other) const { return !(*this == other); }
};

// A cell hashes by its x index alone, taken as an unsigned number, so the
// cells of one column share a bucket.
template <> struct HashKey<CellCoord> {
    static uint32_t Value(const CellCoord& cell) { return static_cast<uint32_t>(cell.x); }
};

class GridCulling : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // Cell indices stored in files stay within this many cells of the origin,
    // so that the search square around any cell stays in range.
    static constexpr int32_t MAX_CELL_INDEX = 1 << 24;

    // For loading: no table until the record is read.
    GridCulling();
    // An empty grid of that cell size and bucket count (at least 1).
    GridCulling(float cellSizeX, float cellSizeZ, int32_t tableSize);
    ~GridCulling() override;

    // Adds a cell with its box (copied) to the table and to the list of all
    // cells; false, changing nothing, when the cell is there already.
    bool AddCell(const CellCoord& cell, const OrientedBox& box);

    // CullRadius = ⌈d / CellSizeX⌉ + 1.
    void SetCullDistance(float distance);
    // ExcludeRadius = ⌈d / CellSizeX⌉ + 1; exclusion is on for d > 0.
    void SetExcludeDistance(float distance);
    // Finds the visible cells around the camera (nothing while the camera's
    // frame is exactly the last one); the camera's plane state is restored.
    void Update(Camera* camera);
    bool IsChanged() const { return mChanged; }
    const Array<CellCoord>& GetVisibleCells() const { return mVisibleCells; }
    const Array<CellCoord>& GetPreviousVisibleCells() const { return mPreviousVisibleCells; }
    const Array<CellCoord>& GetAllCells() const { return mAllCells; }
    // The cell's box, null when the grid has none there.
    BoxBV* FindCell(const CellCoord& cell) const;

    // The cell holding a point: the truncated quotient, minus one for a
    // negative coordinate (so x = −100 with cells of 100 lies in cell −2).
    CellCoord GetCellOf(float x, float z) const;
    // The two searches Update chooses between, appending the visible cells
    // around the camera's cell in their walking order; public so that their
    // results can be compared.
    void CollectFromList(Camera& camera, const CellCoord& center, Array<CellCoord>& visible) const;
    void CollectFromSquare(Camera& camera, const CellCoord& center, Array<CellCoord>& visible) const;

    float GetCellSizeX() const { return mCellSizeX; }
    float GetCellSizeZ() const { return mCellSizeZ; }
    int32_t GetCellTableSize() const { return mCellTableSize; }
    int32_t GetCellQuantity() const { return mCells ? mCells->GetCount() : 0; }
    int32_t GetGridExtra() const { return mGridExtra; }
    void SetGridExtra(int32_t extra) { mGridExtra = extra; }
    int32_t GetCullRadius() const { return mCullRadius; }
    int32_t GetExcludeRadius() const { return mExcludeRadius; }
    bool IsExcludeEnabled() const { return mExcludeEnabled; }
    float GetCullDistance() const { return mCullDistance; }

    // Record after the scene-object part: the cell sizes, GridExtra, the
    // table size, the cell count and per cell its indices and box (with the
    // axes for files above 1.8), then for files above 1.5 the radii, the
    // exclusion flag and the distance. A table of no buckets, a cell size
    // that is not a positive number, a count beyond the bytes left or a cell
    // index out of range fails the load, logged; a repeated cell is left out,
    // logged.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    using CellTable = HashTable<CellCoord, Ptr<BoxBV>>;

    bool IsCandidate(const CellCoord& center, const CellCoord& cell) const;
    // Appends the cell when it has a box that the camera, with every plane
    // active, does not cull.
    void TestCell(Camera& camera, const CellCoord& cell, Array<CellCoord>& visible) const;
    bool LoadCells(Stream& stream, int32_t count, bool withAxes);

    float mCellSizeX;
    float mCellSizeZ;
    std::unique_ptr<CellTable> mCells;
    Array<CellCoord> mVisibleCells;
    Array<CellCoord> mPreviousVisibleCells;
    Array<CellCoord> mAllCells;
    int32_t mGridExtra;
    int32_t mCellTableSize;
    Vector3f mLastCameraFrame[4];
    bool mChanged;
    int32_t mCullRadius;
    int32_t mExcludeRadius;
    bool mExcludeEnabled;
    float mCullDistance;
};

} // namespace Ro3
