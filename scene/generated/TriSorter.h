#pragma once
// Sorts the triangles of its geometry by depth along the camera's view each
// time the geometry is found visible, so that transparent geometry draws back
// to front (or front to back). Plain geometry is sorted in its own index
// array; lockable geometry through a copy written back to its index buffer.
#include "core/objects/Ptr.h"
#include "core/scene/Controller.h"
#include "core/scene/SharedArray.h"

#include <cstdint>

namespace Ro3 {

class TriSorter : public Controller {
    RO3_DECLARE_RTTI
public:
    TriSorter();
    ~TriSorter() override;

    static void DeclareAttributes();

    // Prepare, sort, write back; true. An inactive sorter sorts as well.
    bool OnVisible(Camera* camera) override;
    // Fills the arrays on first use, then the depths and the key vertex of
    // each triangle for the camera. False when there is nothing to sort.
    bool Prepare(Camera* camera);
    // Copies the sorted indices into a lockable geometry's index buffer.
    void WriteBack();

    bool IsAscending() const { return mIsAscending; }
    void SetAscending(bool ascending) { mIsAscending = ascending; }
    Vector3fArray* GetVerticesArray() const { return mVertices.Get(); }
    IntArray* GetIndicesArray() const { return mIndices.Get(); }
    FloatArray* GetDistances() const { return mDistances.Get(); }

    // Quicksort of triangles (three indices each) by the depth of each one's
    // first index: nearest first when ascending, farthest first otherwise.
    // The first triangle of a range is its pivot. The smaller part of each
    // split is sorted by recursion and the larger one in the loop, so the
    // stack stays shallow whatever the input order.
    static void SortTriangles(int32_t* indices, int32_t triangleCount, const float* depths, bool ascending);
    // Rotates each triangle so that its key vertex (nearest when ascending,
    // farthest otherwise; the earlier on equal depths) comes first, keeping
    // the winding.
    static void RotateToKeys(int32_t* indices, int32_t triangleCount, const float* depths, bool ascending);

    int32_t GetMemoryUsed() const override;

private:
    bool mIsAscending;
    Ptr<Vector3fArray> mVertices;
    Ptr<IntArray> mIndices;
    Ptr<FloatArray> mDistances;
};

} // namespace Ro3
