#pragma once
// The interior element of a scene tree: an array of child slots (a slot may be
// empty) and the count of those in use. The node holds one reference per
// child and forwards every pass to its children in slot order. An element sits
// in at most one slot of one node, and never below itself: the child
// operations take a child from its old parent first and refuse the node
// itself, its ancestors and null. Linking a loaded node refuses as well a
// child that sits in a slot already (the file names it twice), so a file's
// tree is only ever joined, never rearranged, while it links.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "scene/Spatial.h"

#include <cstdint>

namespace Ro3 {

class SphereBV;

class Node : public Spatial {
    RO3_DECLARE_RTTI
public:
    // The stream factory uses one slot and grow step 1.
    explicit Node(int32_t capacity = 1, int32_t growStep = 1);
    // Detaches every child; children held elsewhere survive as roots.
    ~Node() override;

    // ---- Child slots

    // Into the first empty slot, else a new slot at the end; the slot, or −1
    // when refused.
    int32_t AttachChild(Spatial* child);
    // Into slot index: an occupied slot and those after it move up one; an
    // index at or past the slot count appends. The slot used, or −1.
    int32_t InsertChild(int32_t index, Spatial* child);
    // Puts the child (or null) into slot index, growing the slots to reach it;
    // answers the previous occupant. A refused child or a negative index
    // changes nothing and answers null.
    Ptr<Spatial> SetChild(int32_t index, Spatial* child);
    // Empties the child's slot; the slot, or −1 when it is not a child.
    int32_t DetachChild(Spatial* child);
    // Empties the slot and answers its former occupant; null out of range.
    Ptr<Spatial> DetachChildAt(int32_t index);
    // Puts newChild into oldChild's slot; the slot, or −1 when oldChild is not
    // a child or newChild is refused.
    int32_t ReplaceChild(Spatial* oldChild, Spatial* newChild);
    // Detaches every child and frees the slots.
    void DetachAllChildren();
    // Removes the empty slots, keeping the children's order.
    void CompactChildren();

    // The occupant of the slot; null for an empty slot or an index outside.
    Spatial* GetChild(int32_t index) const;
    // Slots, empty ones included.
    int32_t GetQuantity() const { return mChildren.GetQuantity(); }
    int32_t GetCapacity() const { return mChildren.GetCapacity(); }
    int32_t GetGrowStep() const { return mChildren.GetGrowStep(); }
    int32_t GetUsedQuantity() const { return mUsedChildren; }

    // ---- Lookups

    // Follows names[depth], names[depth + 1]... one child level each, taking
    // the first child of each name (no backtracking); this node when depth is
    // the number of names; null when a name is missing.
    Spatial* GetChildByPathRecursive(const Array<String>& names, int32_t depth);
    Spatial* GetChildByName(const String& name);
    Spatial* GetChildByPath(const String& first, const String& second);

    // ---- Passes

    void UpdateWorldData(double appTime) override;
    // The first child's bound copied, every later one merged in; a node
    // without children keeps its bound.
    void UpdateWorldBound() override;
    void UpdateState(GlobalStateStack* stacks, LightStack* lights) override;
    // The controllers' hooks here, then the children that may have
    // controllers; a subtree without any is passed over whole.
    void PreDraw(Camera* camera) override;
    // With an attached effect the node goes to the renderer's deferred list
    // and draws nothing now; otherwise every child's OnDraw.
    void Draw(Renderer* renderer, bool noCull) override;
    void Bind(Renderer* renderer, SoundRenderer* soundRenderer) override;
    void Unbind() override;
    void DoPick(const Ray3f& ray, PickArray& results) override;
    void AppendTree(std::string& out, char indent, int32_t depth) override;

    // ---- Object

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;
    // Record after the Spatial part: slot capacity, grow step, slot count (read
    // and ignored), then one reference per slot of the capacity.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    // Detaches the children as well.
    void BreakLinks() override;

private:
    void MergeChildSpheres(SphereBV& bound);
    // Prefetches the children that the geometric update at slot index reaches next.
    void PrefetchChildren(int32_t index) const;
    // Logs and answers false for null, this node and its ancestors.
    bool CanHold(Spatial* child, const char* operation) const;
    // Whether this node is the element or lies below it. Walks up from this
    // node and down through the element's subtree in turns and stops with
    // the shorter walk, so joining trees costs the smaller of the two.
    bool IsWithin(const Spatial* element) const;
    // Takes the child from the parent it has (this node included).
    static void LeaveParent(Spatial* child);
    void Occupy(int32_t index, Spatial* child);
    // A new empty slot at the end; its index, or −1 (logged) past the limit.
    int32_t AppendSlot(const char* operation);
    int32_t AttachChildAtEnd(Spatial* child);

    Array<Ptr<Spatial>> mChildren;
    int32_t mUsedChildren;
    // Slots read by Load and not yet linked.
    int32_t mSlotsToLink;
};

} // namespace Ro3
