#pragma once
// Keeps the triangles shown by its level-of-detail children under a budget:
// after updating them it counts the triangles of their active levels and,
// while the count exceeds the budget, coarsens every eligible child by one
// level per pass, starting with the last slot (the farthest object when the
// children are sorted by distance).
#include "scene/Node.h"

#include <cstdint>
#include <limits>

namespace Ro3 {

class PolyBudgetNode : public Node {
    RO3_DECLARE_RTTI
public:
    explicit PolyBudgetNode(int32_t capacity = 1, int32_t growStep = 1);
    ~PolyBudgetNode() override;

    int32_t GetTriangleBudget() const { return mTriangleBudget; }
    void SetTriangleBudget(int32_t budget) { mTriangleBudget = budget; }
    // 1: the children are reordered by distance, nearest first, before a reduction.
    int32_t GetSortByDistance() const { return mSortByDistance; }
    void SetSortByDistance(int32_t sort) { mSortByDistance = sort; }

    // The total after the reduction.
    virtual int32_t ApplyBudget(int32_t triangles);
    // Triangles of an element: a node's children summed, a mesh's indices / 3.
    static int32_t GetTriangleCount(const Spatial* element);

    void UpdateWorldData(double appTime) override;

    // Record after the node part: TriangleBudget (int32).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t CountTriangles(double appTime);
    void SortChildrenByDistance();

    int32_t mSortByDistance;
    int32_t mTriangleBudget;
};

} // namespace Ro3
