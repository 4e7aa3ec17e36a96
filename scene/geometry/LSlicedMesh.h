#pragma once
// The lockable sliced mesh: one vertex buffer for a large terrain-like mesh,
// per grid cell a slice of triangle indices, and a grid that finds the cells
// the camera sees. Before each draw only the indices of the visible slices are
// written into the index buffer, and only when the visible set changed or a
// hardware buffer was newly attached.
#include "core/objects/Ptr.h"
#include "scene/GridCulling.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/SliceTable.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class SlicedMesh;

class LSlicedMesh : public LMesh {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t SLICE_BUCKETS = 128;

    // For loading: no interfaces, no slices.
    LSlicedMesh();
    // The lockable form of a plain sliced mesh: its positions and normals
    // (hint Static), an empty index interface that the first bind enlarges,
    // its grid (shared, renamed "<name>-Grid"), a copy of every slice, its
    // transforms and bounds. Meshes beyond 65536 vertices are reported and
    // still built.
    explicit LSlicedMesh(SlicedMesh& sliced);
    ~LSlicedMesh() override;

    // Adds the slice of a cell; false, changing nothing, when the cell has one
    // already. The capacity the index interface needs grows with it.
    bool AddSlice(const CellCoord& cell, const std::vector<int32_t>& indices, const OrientedBox& bound);
    const Slice* FindSlice(const CellCoord& cell) const;
    void SetGrid(GridCulling* grid) { mGrid = grid; }
    GridCulling* GetGrid() const { return mGrid.Get(); }
    int32_t GetMaxIndexCount() const { return mMaxIndexCount; }
    bool IsCompletelyVisible() const { return mCompletelyVisible; }

    // With true, the index buffer holds every slice (those that fit, in table
    // order) and per-frame preparation stops; false resumes it at the next
    // change of the visible cells.
    void SetCompletelyVisible(bool visible);
    // Writes the visible slices' indices in the grid's order when the visible
    // set changed or a hardware buffer was newly attached; no visible slice
    // leaves nothing to draw.
    void PrepareIndices();

    // Enlarges the index interface to MaxIndexCount first.
    void Bind(Renderer* renderer, SoundRenderer* soundRenderer) override;
    // Updates the grid with the renderer's camera, prepares the indices, draws.
    void Draw(Renderer* renderer, bool noCull) override;

    // Record after the lockable-mesh part: the stored slices (as in the plain
    // sliced mesh's record) and a reference to the grid. Once the file is
    // linked (or at the latest when the mesh is bound) slices with an index
    // beyond the vertices are dropped, logged.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    void OnLinked() override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    void EnsureIndexInterface();
    void CheckSlices();
    // Writes slices behind one another from the start of the buffer; a slice
    // that does not fit is logged under the operation and skipped. The number
    // of indices written.
    int32_t WriteSlices(const Array<CellCoord>* cells, const char* tooSmallFormat);

    Ptr<GridCulling> mGrid;
    SliceTable mSlices;
    bool mCompletelyVisible;
    int32_t mMaxIndexCount;
    // Loaded slices wait for the vertices to be linked before their indices
    // are checked against them.
    bool mSlicesChecked;
};

// Installs the conversion of plain sliced meshes into lockable ones.
void RegisterSlicedMeshConversion();

} // namespace Ro3
