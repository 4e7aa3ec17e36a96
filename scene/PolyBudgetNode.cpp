/*
 * Limits how many triangles the level-of-detail children show by switching them to coarser levels
 * during the world update. UpdateWorldData updates every child, sums the triangles of the active
 * levels and hands the sum to ApplyBudget, which may reorder the slots and then raises levels
 * until the sum fits or no child can go further. Only DlodNode children with a camera are counted
 * and changed; the others are updated but stay outside the budget.
 */
#include "scene/PolyBudgetNode.h"

#include "core/objects/Stream.h"
#include "scene/DlodNode.h"
#include "scene/SelectiveUpdateDlodNode.h"
#include "scene/geometry/Geometry.h"
#include "scene/geometry/LockableGeometry.h"

#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(PolyBudgetNode, "Ro3.PolyBudgetNode", Node);
RO3_REGISTER_FACTORY(PolyBudgetNode);

namespace {

// A level-of-detail child whose level the budget may change.
DlodNode* AsSelectingLod(Spatial* child)
{
    if (child == nullptr || !child->IsDerived(DlodNode::TYPE))
        return nullptr;
    auto* lod = static_cast<DlodNode*>(child);
    return lod->GetLodCamera() != nullptr ? lod : nullptr;
}

} // namespace

// The largest int32_t as the budget means no limit: no count can exceed it, so ApplyBudget returns
// at once.
PolyBudgetNode::PolyBudgetNode(int32_t capacity, int32_t growStep)
    : Node(capacity, growStep), mSortByDistance(0), mTriangleBudget(std::numeric_limits<int32_t>::max())
{
}

PolyBudgetNode::~PolyBudgetNode() = default;

int32_t PolyBudgetNode::GetTriangleCount(const Spatial* element)
{
    if (element == nullptr)
        return 0;
    if (element->IsDerived(Node::TYPE)) {
        const auto* node = static_cast<const Node*>(element);
        // Summed in 64 bits and capped at the int32_t maximum, so a huge subtree reads as a very
        // large count instead of wrapping to a negative one. An empty slot adds 0.
        int64_t total = 0;
        for (int32_t i = 0; i < node->GetQuantity(); ++i)
            total += GetTriangleCount(node->GetChild(i));
        return total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                            : static_cast<int32_t>(total);
    }
    if (element->IsDerived(Geometry::TYPE)) {
        const IntArray* indices = static_cast<const Geometry*>(element)->GetIndices();
        return indices != nullptr ? indices->GetQuantity() / 3 : 0;
    }
    if (element->IsDerived(LockableGeometry::TYPE)) {
        const IndexInterface* indices = static_cast<const LockableGeometry*>(element)->GetIndices();
        return indices != nullptr ? indices->GetIndexQuantity() / 3 : 0;
    }
    return 0;
}

int32_t PolyBudgetNode::CountTriangles(double appTime)
{
    int64_t total = 0;
    for (int32_t i = 0; i < GetQuantity(); ++i) {
        Spatial* child = GetChild(i);
        if (child == nullptr)
            continue;
        child->UpdateGS(appTime, false);
        if (DlodNode* lod = AsSelectingLod(child))
            if (Spatial* active = lod->GetActiveSpatial())
                total += GetTriangleCount(active);
    }
    return total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                        : static_cast<int32_t>(total);
}

void PolyBudgetNode::UpdateWorldData(double appTime)
{
    // Spatial's version, not Node's: CountTriangles already updates the children, and Node's pass
    // would update them again.
    Spatial::UpdateWorldData(appTime);
    ApplyBudget(CountTriangles(appTime));
    // ApplyBudget may have changed levels after the children's update, so the level now active in
    // each SelectiveUpdateDlodNode is updated here.
    for (int32_t i = 0; i < GetQuantity(); ++i) {
        Spatial* child = GetChild(i);
        if (child == nullptr || !child->IsDerived(SelectiveUpdateDlodNode::TYPE))
            continue;
        if (Spatial* active = static_cast<SelectiveUpdateDlodNode*>(child)->GetActiveSpatial())
            active->UpdateGS(appTime, false);
    }
}

// An insertion sort: each child goes before every entry strictly farther away, so equal distances
// keep their slot order. Distances 30, 10, 20 become 10, 30 and then 10, 20, 30. Everything not
// sortable, empty slots included, follows behind in its old order.
void PolyBudgetNode::SortChildrenByDistance()
{
    std::vector<Ptr<Spatial>> sorted;
    std::vector<Ptr<Spatial>> others;
    for (int32_t i = 0; i < GetQuantity(); ++i) {
        Spatial* child = GetChild(i);
        const bool sortable = child != nullptr && child->IsDerived(DlodNode::TYPE) &&
                              (!child->GetType().IsExactly(DlodNode::TYPE) ||
                               static_cast<DlodNode*>(child)->GetLodCamera() != nullptr);
        if (!sortable) {
            others.emplace_back(child);
            continue;
        }
        // Moved towards the front past every entry farther away.
        const float distance = static_cast<DlodNode*>(child)->GetDistance();
        size_t position = sorted.size();
        while (position > 0 && static_cast<DlodNode*>(sorted[position - 1].Get())->GetDistance() > distance)
            --position;
        sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(position), Ptr<Spatial>(child));
    }
    sorted.insert(sorted.end(), others.begin(), others.end());
    // The vectors hold references, so the children outlive being detached. The slot count matches
    // sorted, which has one entry per slot, null ones included.
    const int32_t slots = GetQuantity();
    for (int32_t i = 0; i < slots; ++i)
        DetachChildAt(i);
    for (int32_t i = 0; i < slots; ++i)
        SetChild(i, sorted[static_cast<size_t>(i)].Get());
}

// Each step moves one child a level coarser and the total is checked after it, so a pass can stop
// halfway. With a budget of 1000 and two children of levels 800, 300 and 100, the total 1600 falls
// to 1100 through slot 1 and to 600 through slot 0, which is returned. When a whole pass changes
// nothing, the answer may still be above the budget.
int32_t PolyBudgetNode::ApplyBudget(int32_t triangles)
{
    if (mTriangleBudget >= triangles)
        return triangles;
    if (mSortByDistance == 1)
        SortChildrenByDistance();
    int64_t total = triangles;
    for (;;) {
        bool changed = false;
        for (int32_t i = GetQuantity() - 1; i >= 0; --i) {
            DlodNode* lod = AsSelectingLod(GetChild(i));
            if (lod == nullptr)
                continue;
            const int32_t level = lod->GetActiveChild();
            if (level < 0 || lod->GetActiveSpatial() == nullptr || level >= lod->GetLevelCount() - 1)
                continue;
            total -= GetTriangleCount(lod->GetChild(level));
            lod->SetActiveChild(level + 1);
            total += GetTriangleCount(lod->GetChild(level + 1));
            changed = true;
            if (total <= mTriangleBudget)
                return static_cast<int32_t>(total);
        }
        if (!changed)
            return static_cast<int32_t>(total);
    }
}

void PolyBudgetNode::Load(Stream& stream, StreamLink& link)
{
    Node::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mTriangleBudget);
}

void PolyBudgetNode::Save(Stream& stream)
{
    Node::Save(stream);
    // Load reads the budget right after the Node part, so the order here must match;
    // mSortByDistance is not stored.
    stream.Write4(mTriangleBudget);
}

int32_t PolyBudgetNode::GetMemoryUsed() const
{
    return Node::GetMemoryUsed() + static_cast<int32_t>(sizeof(PolyBudgetNode) - sizeof(Node));
}

int32_t PolyBudgetNode::GetDiskUsed(const Stream& stream) const { return Node::GetDiskUsed(stream) + 4; }

} // namespace Ro3
