#pragma once
// The plain sliced mesh of older scene files: one vertex array for a large
// terrain-like mesh and, per grid cell, the indices of the triangles in it
// (a slice), with the grid that decides which cells are seen. It is never
// drawn: loaded scenes convert it to a lockable sliced mesh.
#include "core/objects/Ptr.h"
#include "scene/GridCulling.h"
#include "scene/geometry/SliceTable.h"
#include "scene/geometry/TriMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class SlicedMesh : public TriMesh {
    RO3_DECLARE_RTTI
public:
    // Meshes drawn with 16-bit indices hold at most this many vertices.
    static constexpr int32_t MAX_SHORT_INDEX_VERTICES = 0x10000;

    // For loading: no slices.
    SlicedMesh();
    // Takes the arrays (normals and indices may be null) and the grid; the
    // slice table gets gridSize × (gridSize / 2) + 1 buckets (at least 1).
    SlicedMesh(Vector3fArray* vertices, IntArray* indices, Vector3fArray* normals, GridCulling* grid,
               int32_t gridSize);
    ~SlicedMesh() override;

    // Adds the slice of a cell (its box copied); false, changing nothing, when
    // the cell has one already.
    bool AddSlice(const CellCoord& cell, const std::vector<int32_t>& indices, const OrientedBox& bound);
    const Slice* FindSlice(const CellCoord& cell) const;
    SliceTable* GetSlices() const { return mSlices.get(); }
    GridCulling* GetGrid() const { return mGrid.Get(); }
    int32_t GetGridSize() const { return mGridSize; }
    int32_t GetTotalIndexCount() const { return mTotalIndexCount; }
    bool IsCompletelyVisible() const { return mCompletelyVisible; }

    // With true, the index array takes the slices' indices one after the
    // other in table order, each slice only when it still fits the array's
    // capacity. Either way the positions, normals and the effects' arrays
    // become shared (2) and the index array unshared (0).
    void SetCompletelyVisible(bool visible);

    // Record after the triangle-mesh part: GridSize, TotalIndexCount, the
    // stored slices and a reference to the grid. A grid size giving no
    // buckets fails the load, logged; linking drops, logged, slices with an
    // index beyond the vertices and reports meshes too large for 16-bit
    // indices.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

    // The bucket count a grid size gives; 0 when it gives none that a table
    // can have.
    static int32_t BucketsForGridSize(int32_t gridSize);

private:
    Ptr<GridCulling> mGrid;
    std::unique_ptr<SliceTable> mSlices;
    int32_t mGridSize;
    int32_t mTotalIndexCount;
    bool mCompletelyVisible;
};

} // namespace Ro3
