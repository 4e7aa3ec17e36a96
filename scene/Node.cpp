/*
 * Keeps a scene node's children in an array of slots and carries each pass over the scene from the
 * node down to them. Slots may be empty: detaching a child leaves a hole, so the other children
 * keep their indices and the loops test for null. The methods that add a child first check that no
 * cycle would arise, then hold a reference, take the child from its old parent and put it in a
 * slot. A filled slot, the child's parent pointer and mUsedChildren have to change together.
 * Loading takes two steps, as Load only notes the references and Link later fills the slots.
 */
#include "scene/Node.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "scene/BoundingVolume.h"
#include "scene/SphereBV.h"

#include <algorithm>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Node, "Ro3.Node", Spatial);
RO3_REGISTER_FACTORY(Node);

namespace {
// Slots a node can have: far beyond any scene, and far below the sizes at
// which the slot count would overflow.
const int32_t kMaxSlots = 1 << 24;
// The grow step a stored node may ask for; a larger one is taken as this.
const int32_t kMaxGrowStep = 1 << 16;
// How many children ahead the geometric update asks the cache for an
// element, and for its world bound.
const int32_t kPrefetchDistance = 8;
const int32_t kBoundPrefetchDistance = 4;
} // namespace

// Both arguments are clamped, so a negative capacity becomes 0. A grow step of 0 is allowed, and
// AppendSlot has a special case for it.
Node::Node(int32_t capacity, int32_t growStep)
    : mChildren(std::clamp(capacity, 0, kMaxSlots), std::clamp(growStep, 0, kMaxGrowStep)), mUsedChildren(0),
      mSlotsToLink(0)
{
}

// A child that is also referenced elsewhere outlives this node, so its parent pointer has to be
// cleared here or it would dangle.
Node::~Node() { DetachAllChildren(); }

// ---- Child slots

bool Node::CanHold(Spatial* child, const char* operation) const
{
    // The callers run these tests before they change anything, so a refused child stays with its
    // old parent.
    if (child == nullptr) {
        LogError("%s: child is null", operation);
        return false;
    }
    if (IsWithin(child)) {
        LogError("%s: '%s' is the node itself or one of its ancestors", operation, child->GetName().GetText());
        return false;
    }
    return true;
}

// True when element is this node or one of its ancestors, in which case attaching it here would
// close a cycle. It searches upward from this node and downward from element in turn, so the cost
// follows the shorter of the two searches.
bool Node::IsWithin(const Spatial* element) const
{
    if (element == this)
        return true;
    // A child of this node, or an element without children, cannot hold it.
    if (element->GetParent() == this || !element->IsDerived(Node::TYPE) ||
        static_cast<const Node*>(element)->mUsedChildren == 0)
        return false;
    // A chain linked from its top joins a childless element each time, and
    // one linked from its bottom joins below a root: one of the two walks
    // ends at once either way.
    const Spatial* up = GetParent();
    // The downward search goes level by level: down lists the nodes to read, downIndex is the one
    // being read and slot the next slot in it.
    std::vector<const Node*> down{static_cast<const Node*>(element)};
    size_t downIndex = 0;
    int32_t slot = 0;
    // Each round takes one step up and one step down. Reaching the root or running out of
    // descendants both prove that element is no ancestor. A node with three leaf children and no
    // empty slots, tested against a node 1000 levels deep, is settled in the fourth round.
    for (;;) {
        if (up == nullptr)
            return false;
        if (up == element)
            return true;
        up = up->GetParent();
        // One step down: the next slot of the node being read.
        while (downIndex < down.size() && slot >= down[downIndex]->mChildren.GetQuantity()) {
            ++downIndex;
            slot = 0;
        }
        if (downIndex == down.size())
            return false;
        const Spatial* below = down[downIndex]->mChildren[slot++].Get();
        if (below == this)
            return true;
        // Only nodes that have children are queued, since the others have nothing below them to
        // read.
        if (below != nullptr && below->IsDerived(Node::TYPE) && static_cast<const Node*>(below)->mUsedChildren > 0)
            down.push_back(static_cast<const Node*>(below));
    }
}

void Node::LeaveParent(Spatial* child)
{
    // The parent's slot may hold the last reference to child, so callers keep a Ptr of their own
    // across this call.
    if (Node* parent = child->GetParent())
        parent->DetachChild(child);
}

void Node::Occupy(int32_t index, Spatial* child)
{
    // The slot must be empty and the child without a parent. Over a filled slot, the count would
    // rise by one too many and the old child would keep pointing at this node.
    mChildren[index] = child;
    child->SetParent(this);
    ++mUsedChildren;
}

int32_t Node::AttachChild(Spatial* child)
{
    if (!CanHold(child, "Node::AttachChild"))
        return -1;
    // Keeps the child alive between leaving its old parent and entering its new slot.
    const Ptr<Spatial> held(child);
    LeaveParent(child);
    // The first hole is used before the array grows: with slots A, empty, B, a new child goes to
    // slot 1. Attaching B again moves it there too, because it has left slot 2 by then.
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        if (!mChildren[i]) {
            Occupy(i, child);
            return i;
        }
    }
    const int32_t slot = AppendSlot("Node::AttachChild");
    if (slot >= 0)
        Occupy(slot, child);
    return slot;
}

int32_t Node::AppendSlot(const char* operation)
{
    // The new slot's index is the quantity before the append.
    const int32_t slot = mChildren.GetQuantity();
    if (slot >= kMaxSlots) {
        LogError("%s: node '%s' has %d slots already", operation, GetName().GetText(), slot);
        return -1;
    }
    // A full array with grow step 0 would overwrite its last slot instead of growing.
    if (mChildren.GetGrowStep() < 1 && slot >= mChildren.GetCapacity())
        mChildren.Reserve(slot + 1, true);
    mChildren.Append(Ptr<Spatial>());
    return slot;
}

int32_t Node::InsertChild(int32_t index, Spatial* child)
{
    if (index < 0) {
        LogError("Node::InsertChild: index %d is negative", index);
        return -1;
    }
    // An index past the end leaves no gap: index 10 in a node with three slots puts the child in
    // slot 3. SetChild, in contrast, creates the slots in between.
    if (index >= mChildren.GetQuantity())
        return AttachChildAtEnd(child);
    if (!CanHold(child, "Node::InsertChild"))
        return -1;
    const Ptr<Spatial> held(child);
    // The child leaves before the slot is examined. If it was at index in this node already, the
    // slot is now empty and nothing has to shift.
    LeaveParent(child);
    if (mChildren[index]) {
        const int32_t last = AppendSlot("Node::InsertChild");
        if (last < 0)
            return -1;
        // Moves from the back, so that no child is overwritten before it has moved. Inserting X at
        // 1 into A, B, C first appends an empty slot, then moves C to 3 and B to 2, giving A, X,
        // B, C. Holes further along are not used up.
        for (int32_t i = last; i > index; --i)
            mChildren[i] = std::move(mChildren[i - 1]);
    }
    Occupy(index, child);
    return index;
}

int32_t Node::AttachChildAtEnd(Spatial* child)
{
    if (!CanHold(child, "Node::InsertChild"))
        return -1;
    const Ptr<Spatial> held(child);
    LeaveParent(child);
    // Leaving this node empties a slot but removes none, so the end stays.
    const int32_t slot = AppendSlot("Node::InsertChild");
    if (slot >= 0)
        Occupy(slot, child);
    return slot;
}

Ptr<Spatial> Node::SetChild(int32_t index, Spatial* child)
{
    if (index < 0 || index >= kMaxSlots) {
        LogError("Node::SetChild: index %d is outside 0 to %d", index, kMaxSlots - 1);
        return Ptr<Spatial>();
    }
    if (child != nullptr && !CanHold(child, "Node::SetChild"))
        return Ptr<Spatial>();
    const Ptr<Spatial> held(child);
    // When child already sits at index, this empties the slot, so the child goes back into it
    // below and the returned pointer is null.
    if (child != nullptr)
        LeaveParent(child);
    if (index >= mChildren.GetQuantity()) {
        // Index 5 in a node with two slots creates slots 2 to 5, of which 2 to 4 stay empty. A
        // null child extends the array in the same way.
        mChildren.SetQuantity(index + 1);
        if (child != nullptr)
            Occupy(index, child);
        return Ptr<Spatial>();
    }
    // The old child is handed to the caller with its reference, so it is not destroyed while its
    // parent pointer is being cleared.
    Ptr<Spatial> previous(std::move(mChildren[index]));
    if (previous) {
        previous->SetParent(nullptr);
        --mUsedChildren;
    }
    if (child != nullptr)
        Occupy(index, child);
    return previous;
}

int32_t Node::DetachChild(Spatial* child)
{
    if (child == nullptr) {
        LogError("Node::DetachChild: child is null");
        return -1;
    }
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        if (mChildren[i].Get() == child) {
            // Taking the reference out of the slot leaves the hole, and held keeps the child alive
            // for the SetParent call. If this was the last reference, the child is destroyed on
            // return.
            const Ptr<Spatial> held(std::move(mChildren[i]));
            held->SetParent(nullptr);
            --mUsedChildren;
            return i;
        }
    }
    return -1;
}

Ptr<Spatial> Node::DetachChildAt(int32_t index)
{
    if (index < 0 || index >= mChildren.GetQuantity())
        return Ptr<Spatial>();
    // A null result can mean an index out of range or a slot that was empty.
    Ptr<Spatial> previous(std::move(mChildren[index]));
    if (previous) {
        previous->SetParent(nullptr);
        --mUsedChildren;
    }
    return previous;
}

int32_t Node::ReplaceChild(Spatial* oldChild, Spatial* newChild)
{
    if (newChild == nullptr) {
        LogError("Node::ReplaceChild: new child is null");
        return -1;
    }
    // The slot is looked up before newChild moves. A null oldChild matches nothing, so it cannot
    // be used to fill a hole.
    int32_t slot = -1;
    for (int32_t i = 0; i < mChildren.GetQuantity() && slot < 0; ++i)
        if (oldChild != nullptr && mChildren[i].Get() == oldChild)
            slot = i;
    if (slot < 0)
        return -1;
    // Without this return, LeaveParent would empty this very slot and previous would be null when
    // its parent is cleared below.
    if (newChild == oldChild)
        return slot;
    if (!CanHold(newChild, "Node::ReplaceChild"))
        return -1;
    const Ptr<Spatial> held(newChild);
    // If newChild sits elsewhere in this node, its old slot becomes a hole and slot still points
    // at oldChild.
    LeaveParent(newChild);
    const Ptr<Spatial> previous(std::move(mChildren[slot]));
    previous->SetParent(nullptr);
    // Occupy is not used here because one child replaces another: it would raise mUsedChildren
    // although the number of filled slots is the same.
    mChildren[slot] = newChild;
    newChild->SetParent(this);
    return slot;
}

void Node::DetachAllChildren()
{
    // The parent pointers are cleared while the array still holds the children; after Reserve some
    // of them may be gone.
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (mChildren[i])
            mChildren[i]->SetParent(nullptr);
    mChildren.Reserve(0, false);
    mUsedChildren = 0;
}

void Node::CompactChildren()
{
    // kept is the next slot to fill and cannot pass i, so moving forward loses nothing. A, empty,
    // B, empty becomes A, B with two slots. The order stays but indices change, and mUsedChildren
    // needs no update.
    int32_t kept = 0;
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        if (!mChildren[i])
            continue;
        if (kept != i)
            mChildren[kept] = std::move(mChildren[i]);
        ++kept;
    }
    mChildren.SetQuantity(kept);
}

Spatial* Node::GetChild(int32_t index) const
{
    if (index < 0 || index >= mChildren.GetQuantity())
        return nullptr;
    return mChildren[index].Get();
}

// ---- Lookups

Spatial* Node::GetChildByPathRecursive(const Array<String>& names, int32_t depth)
{
    if (depth < 0)
        return nullptr;
    // Goes down one level per name and takes the first child that matches, without coming back to
    // try another. With two children named a, of which only the second holds b, the path a, b
    // finds nothing.
    Node* node = this;
    for (;;) {
        // Once the names are used up, the node reached is the answer, so an empty path from depth
        // 0 gives this node itself.
        if (depth >= names.GetQuantity())
            return node;
        Spatial* found = nullptr;
        for (int32_t i = 0; i < node->mChildren.GetQuantity() && found == nullptr; ++i) {
            Spatial* child = node->mChildren[i].Get();
            if (child != nullptr && child->GetName() == names[depth])
                found = child;
        }
        if (found == nullptr)
            return nullptr;
        if (found->IsDerived(Node::TYPE)) {
            node = static_cast<Node*>(found);
            ++depth;
            continue;
        }
        // An element that is no node has nothing below it, so it can match only the last name.
        return depth == names.GetQuantity() - 1 ? found : nullptr;
    }
}

Spatial* Node::GetChildByName(const String& name)
{
    // A path of one name looks at the direct children only, while GetObjectByName searches the
    // whole branch.
    Array<String> path(1, 1);
    path.Append(name);
    return GetChildByPathRecursive(path, 0);
}

Spatial* Node::GetChildByPath(const String& first, const String& second)
{
    Array<String> path(2, 1);
    path.Append(first);
    path.Append(second);
    return GetChildByPathRecursive(path, 0);
}

// ---- Passes

inline void Node::PrefetchChildren(int32_t index) const
{
    // At index 10 this asks for element 18 and for the bound of element 14, whose fields were
    // asked for at index 6.
    const int32_t count = mChildren.GetQuantity();
    if (index + kPrefetchDistance < count)
        if (const Spatial* ahead = mChildren[index + kPrefetchDistance].Get())
            ahead->PrefetchForUpdate();
    // The bound's address is read from the element's fields, asked for earlier.
    if (index + kBoundPrefetchDistance < count)
        if (const Spatial* next = mChildren[index + kBoundPrefetchDistance].Get())
            next->PrefetchWorldBound();
}

void Node::UpdateWorldData(double appTime)
{
    Spatial::UpdateWorldData(appTime);
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        PrefetchChildren(i);
        if (Spatial* child = mChildren[i].Get())
            child->UpdateGS(appTime, false);
    }
}

void Node::UpdateWorldBound()
{
    if (IsWorldBoundCurrent())
        return;
    // The bound is built from the children's world bounds, so these have to be up to date before
    // this runs.
    BoundingVolume& bound = *GetWorldBound();
    if (bound.GetKind() == BoundingVolume::BV_SPHERE) {
        MergeChildSpheres(static_cast<SphereBV&>(bound));
        return;
    }
    // The first child's bound replaces the old one instead of growing it; otherwise the bound
    // could not shrink when children move closer together. Without children the bound stays as it
    // was.
    bool first = true;
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        const Spatial* child = mChildren[i].Get();
        if (child == nullptr)
            continue;
        // A child whose bound is a point (a camera, a light, an empty node)
        // still pulls that point in.
        if (first)
            bound.CopyFrom(*child->GetWorldBound());
        else
            bound.GrowToContain(*child->GetWorldBound());
        first = false;
    }
}

void Node::MergeChildSpheres(SphereBV& bound)
{
    // The same rules as the general loop, without a virtual call per child
    // for the common case of spheres all the way.
    Sphere merged = bound.GetSphere();
    bool first = true;
    // The update has just read and written every child's bound: no prefetch.
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        const Spatial* child = mChildren[i].Get();
        if (child == nullptr)
            continue;
        const BoundingVolume& childBound = *child->GetWorldBound();
        // A child may have another kind of bound, which is turned into a sphere before merging.
        const Sphere sphere = childBound.GetKind() == BoundingVolume::BV_SPHERE
                                  ? static_cast<const SphereBV&>(childBound).GetSphere()
                                  : SphereBV::AsSphere(childBound);
        if (first)
            merged = sphere;
        else
            SphereBV::MergeInto(merged, sphere);
        first = false;
    }
    bound.SetSphere(merged);
}

void Node::UpdateState(GlobalStateStack* stacks, LightStack* lights)
{
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            child->UpdateRS(stacks, lights);
}

void Node::PreDraw(Camera* camera)
{
    // The flag may be set without need but must not be clear while a controller sits in this
    // branch, as a clear flag skips the whole branch.
    if (!MayHaveControllers())
        return;
    if (GetControllerQuantity() > 0)
        PreDrawControllers(camera);
    // A hook may attach controllers anywhere, even to a child passed
    // already: a mark made during the walk keeps the flag.
    const uint32_t marks = GetMarkCount();
    bool found = false;
    // No prefetching here or in Draw: these passes read a line or two of
    // each element, which the processor fetches ahead well by itself.
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        Spatial* child = mChildren[i].Get();
        if (child == nullptr || !child->MayHaveControllers())
            continue;
        child->PreDraw(camera);
        // Read after the child's PreDraw, because a child node works out its own flag anew during
        // that call.
        found = found || child->MayHaveControllers();
    }
    // The flag is cleared only if neither this node nor a visited child has controllers and no
    // mark was made during the walk.
    SetMayHaveControllers(found || GetControllerQuantity() > 0 || GetMarkCount() != marks);
}

void Node::Draw(Renderer* renderer, bool noCull)
{
    // A node with an attached effect is handed to the renderer as a whole, and its children are
    // not drawn from here.
    if (GetAttachedEffect() != nullptr) {
        renderer->AddDeferredGeometry(this);
        return;
    }
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            child->OnDraw(renderer, noCull);
}

void Node::Bind(Renderer* renderer, SoundRenderer* soundRenderer)
{
    // Tested before the base call, so a null renderer is logged once here and does not reach the
    // children.
    if (renderer == nullptr) {
        LogError("Node::Bind: pRenderer==NULL");
        return;
    }
    Spatial::Bind(renderer, soundRenderer);
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            child->Bind(renderer, soundRenderer);
}

void Node::Unbind()
{
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            child->Unbind();
}

void Node::DoPick(const Ray3f& ray, PickArray& results)
{
    // The world bound encloses the children's bounds, so a ray that misses it can skip the branch.
    // This relies on the bounds of the last geometric update.
    if (!GetWorldBound()->TestIntersection(ray))
        return;
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            child->DoPick(ray, results);
}

void Node::AppendTree(std::string& out, char indent, int32_t depth)
{
    // The node's own entry comes before those of its children, which are one level deeper.
    Spatial::AppendTree(out, indent, depth);
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            child->AppendTree(out, indent, depth + 1);
}

// ---- Object

Object* Node::GetObjectByName(const String& name)
{
    // The node itself is searched first, then one child's branch after another until something is
    // found, so the earliest slot wins among equal names.
    Object* found = Spatial::GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            found = child->GetObjectByName(name);
    return found;
}

void Node::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Spatial::GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (Spatial* child = mChildren[i].Get())
            child->GetAllObjectsByName(name, objects);
}

void Node::Load(Stream& stream, StreamLink& link)
{
    Spatial::Load(stream, link);
    // Reset before anything can fail, so that Link has no slots to fill after a load that stopped
    // early.
    mSlotsToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t capacity = 0;
    int32_t growStep = 0;
    int32_t count = 0;
    stream.Read4(capacity);
    stream.Read4(growStep);
    stream.Read4(count);
    // One 4-byte reference per slot of the capacity follows.
    if (stream.HasLoadFailed() || !stream.CheckCount(capacity, 4, "Node child slot"))
        return;
    // The count is accepted by now, so a rejected one leaves the present children alone.
    DetachAllChildren();
    mChildren.Reserve(capacity, false);
    mChildren.SetGrowStep(std::clamp(growStep, 0, kMaxGrowStep));
    // The references are noted in slot order, empty ones included, because Link takes them back by
    // position.
    for (int32_t i = 0; i < capacity; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    mSlotsToLink = capacity;
}

void Node::Link(Stream& stream, StreamLink& link)
{
    Spatial::Link(stream, link);
    // LinkNext runs for each noted reference before any test, so that a skipped child does not
    // shift the ones after it. The base class comes first here as it does in Load.
    for (int32_t i = 0; i < mSlotsToLink; ++i) {
        Ptr<Spatial> child;
        link.LinkNext(stream, child);
        if (!child)
            continue;
        // Moving a child between the file's nodes could make the ancestor
        // test walk the same long branches again and again.
        if (Node* parent = child->GetParent()) {
            LogError("Node::Link: '%s' sits in node '%s' already", child->GetName().GetText(),
                     parent->GetName().GetText());
            continue;
        }
        // Placing by index keeps the holes between children, but empty slots at the end are not
        // created again: a capacity of 8 with children in slots 0 and 2 gives three slots.
        SetChild(i, child);
    }
    // The noted references are used up, so a second Link must not ask for them again.
    mSlotsToLink = 0;
}

void Node::BreakLinks()
{
    Spatial::BreakLinks();
    // Drops the references to the children and their pointers back to this node.
    DetachAllChildren();
}

bool Node::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // A false answer from the base class ends the walk here, before any child is registered.
    if (!Spatial::Register(stream, owner, referenceText))
        return false;
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        stream.RegisterReference(mChildren[i].Get(), this, referenceText);
    return true;
}

void Node::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.Write4(mChildren.GetCapacity());
    stream.Write4(mChildren.GetGrowStep());
    stream.Write4(mChildren.GetQuantity());
    // Load reads one reference per slot of the capacity, so the slots past the quantity are
    // written as null. A capacity of 4 with two children takes 12 bytes of counts and 16 of
    // references, 28 in all, which GetDiskUsed must match.
    for (int32_t i = 0; i < mChildren.GetCapacity(); ++i)
        stream.WritePointer(i < mChildren.GetQuantity() ? mChildren[i].Get() : nullptr);
}

int32_t Node::GetMemoryUsed() const
{
    return Spatial::GetMemoryUsed() + static_cast<int32_t>(sizeof(Node) - sizeof(Spatial)) +
           4 * mChildren.GetCapacity();
}

int32_t Node::GetDiskUsed(const Stream& stream) const
{
    return Spatial::GetDiskUsed(stream) + 12 + 4 * mChildren.GetCapacity();
}

} // namespace Ro3
