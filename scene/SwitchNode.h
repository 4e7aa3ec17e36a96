#pragma once
// A node that draws exactly one of its children, the active one, while
// updating and bounding all of them as any node does.
#include "scene/Node.h"

#include <cstdint>

namespace Ro3 {

class SwitchNode : public Node {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t NO_ACTIVE_CHILD = -1;

    // No active child; the stream factory uses one slot and grow step 1.
    explicit SwitchNode(int32_t capacity = 1, int32_t growStep = 1);
    ~SwitchNode() override;

    int32_t GetActiveChild() const { return mActiveChild; }
    void SetActiveChild(int32_t index) { mActiveChild = index; }
    // The occupant of the slot drawn: an index past the slots draws the
    // last slot, a negative one (other than −1) the first.
    Spatial* GetActiveSpatial() const;

    // Nothing while no child is active; otherwise the active slot's child.
    void Draw(Renderer* renderer, bool noCull) override;
    // The active child only, when the ray meets the world bound.
    void DoPick(const Ray3f& ray, PickArray& results) override;

    // Record after the node part: ActiveChild (int32).
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    int32_t mActiveChild;
};

} // namespace Ro3
