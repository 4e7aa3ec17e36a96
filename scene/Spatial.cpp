/*
 * Does the work that scene elements share: composing the world transform, refreshing bounds up to
 * the root, handing render states and lights down, and culling before a draw. The geometric update
 * runs parent first, because ComposeWorld reads the parent's World, and bounds follow on the way
 * back up. UpdateRS places UpdateState between a push and a pop on stacks shared along the path.
 * Streaming takes two steps: Load queues reference ids and keeps the list counts, then Link takes
 * the ids in the same order. The parent is a plain pointer, while the bound, states, lights and
 * effects are held through Ptr.
 */
#include "scene/Spatial.h"

#include "core/profiling/TimerProfiler.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Effect.h"
#include "render/states/GlobalState.h"
#include "render/Renderer.h"
#include "scene/BoundingVolume.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"

#include <algorithm>
#include <cstdint>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Spatial, "Ro3.Spatial", SceneObject);

namespace {

// Local, World, the three flags, and the references of the world bound and
// the attached effect, with the state and light counts.
const int32_t kSpatialFixedRecordBytes = 2 * Transform::DISK_SIZE + 3 + 4 + 4 + 4 + 4;
// One list entry (object and link) of the 32-bit layout the figures count.
const int32_t kSpatialListEntryBytes = 8;

// Files above version 1.1 carry the effect list.
bool HasEffectList(const StreamVersion& version) { return version.GetMajor() > 1 || version.GetMinor() > 1; }

// Puts the element at the front of the list.
template <class T> void InsertAtFront(Array<Ptr<T>>& list, T* element)
{
    // The empty slot at the end makes room for the shift, which runs from the back so that no
    // entry is overwritten before it has moved: A, B with C added becomes A, B, empty, then C, A,
    // B.
    list.Append(Ptr<T>());
    for (int32_t i = list.GetQuantity() - 1; i > 0; --i)
        list[i] = std::move(list[i - 1]);
    list[0] = element;
}

} // namespace

Spatial::PickRecord::PickRecord(Spatial* element, float rayParameter) : Element(element), RayParameter(rayParameter) {}

Spatial::PickRecord::~PickRecord() = default;

// The sphere made here keeps mWorldBound from being null from the start. SetWorldBound and Link
// preserve that, and the draw pass and the name searches dereference the bound without a test.
Spatial::Spatial()
    : mWorldIsCurrent(false), mWorldBoundIsCurrent(false), mForceCull(false), mNoCull(false),
      mMayHaveControllers(false), mParent(nullptr),
      mWorldBound(new SphereBV()), mGlobalStates(0, 1), mLights(0, 1), mProfilingNode(nullptr), mEffectList(0, 1),
      mStatesToLink(0), mLightsToLink(0), mEffectsToLink(0)
{
    // The timer tables are made on the first Start only: every element has a
    // node, and most are never timed.
    mProfilingNode = new TimerProfiler(GetProfilingName());
}

Spatial::~Spatial()
{
    DetachAllGlobalStates();
    DetachAllLights();
    // The element owns its profiling node through a plain pointer, so it must be deleted by hand.
    delete mProfilingNode;
    mProfilingNode = nullptr;
}

// ---- Passes

void Spatial::UpdateBS()
{
    if (!mWorldBoundIsCurrent)
        UpdateWorldBound();
    PropagateBoundToRoot();
}

// A flagged ancestor is skipped but does not end the climb: if the parent keeps its own bound, the
// grandparent is still recomputed. Going upwards refreshes each bound before the one above it.
void Spatial::PropagateBoundToRoot()
{
    for (Spatial* ancestor = mParent; ancestor != nullptr; ancestor = ancestor->mParent)
        if (!ancestor->mWorldBoundIsCurrent)
            ancestor->UpdateWorldBound();
}

void Spatial::UpdateWorldData(double appTime)
{
    // Controllers run before ComposeWorld, so a change they make to Local reaches World in this
    // same update.
    if (GetControllerQuantity() > 0)
        UpdateControllers(appTime);
    // Render states and lights carry controllers of their own.
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i)
        mGlobalStates[i]->UpdateControllers(appTime);
    for (int32_t i = 0; i < mLights.GetQuantity(); ++i)
        mLights[i]->UpdateControllers(appTime);
    ComposeWorld();
}

void Spatial::ComposeWorld()
{
    // The owner's World stands, whatever the parent's World or Local hold. Otherwise the parent's
    // World must already be up to date, which is why the update goes down the tree.
    if (mWorldIsCurrent)
        return;
    if (mParent != nullptr)
        mWorld.SetProduct(mParent->GetWorld(), mLocal);
    else
        mWorld = mLocal;
}

void Spatial::UpdateRS(GlobalStateStack* stacks, LightStack* lights)
{
    struct Stacks {
        GlobalStateStack states[GlobalState::MAX_STATE_TYPE];
        LightStack lights;
    };
    std::unique_ptr<Stacks> owned;
    // One missing stack is enough to start a fresh update; both are then replaced, so a lone stack
    // passed by the caller is not used.
    const bool initiator = stacks == nullptr || lights == nullptr;
    if (initiator) {
        owned = std::make_unique<Stacks>();
        stacks = owned->states;
        lights = &owned->lights;
        // The defaults go in first, so each type has an entry even when no element on the path
        // carries a state of that type.
        for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type)
            stacks[type].Push(GlobalState::GetDefault(type));
        if (mParent != nullptr)
            mParent->PropagateStateFromRoot(stacks, lights);
    }
    // This element's entries go on after its ancestors' and so lie on top, which lets its own
    // state win over an inherited one of the same type.
    PushState(stacks, lights);
    UpdateState(stacks, lights);
    // The starter frees the stacks with its ancestors' entries still on them.
    if (!initiator)
        PopState(stacks, lights);
}

void Spatial::PushState(GlobalStateStack* stacks, LightStack* lights)
{
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i) {
        GlobalState* state = mGlobalStates[i].Get();
        stacks[state->GetStateType()].Push(state);
    }
    for (int32_t i = 0; i < mLights.GetQuantity(); ++i)
        lights->Push(mLights[i].Get());
}

// Pops by type and by count, not by object. The lists must therefore be the same as when PushState
// ran: attaching or detaching on this element during UpdateState would unbalance the shared
// stacks.
void Spatial::PopState(GlobalStateStack* stacks, LightStack* lights)
{
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i)
        stacks[mGlobalStates[i]->GetStateType()].Pop();
    for (int32_t i = 0; i < mLights.GetQuantity(); ++i)
        lights->Pop();
}

void Spatial::PropagateStateFromRoot(GlobalStateStack* stacks, LightStack* lights)
{
    // The parent links only lead upwards, so the path is gathered first and then walked backwards.
    // For root R, child N and this element, the path holds this, N, R and the pushes run R, N,
    // this, leaving the nearest state on top.
    std::vector<Spatial*> path;
    for (Spatial* element = this; element != nullptr; element = element->mParent)
        path.push_back(element);
    for (auto element = path.rbegin(); element != path.rend(); ++element)
        (*element)->PushState(stacks, lights);
}

void Spatial::CopyLights(LightStack& lights, Array<Ptr<Light>>& list)
{
    // The count can exceed what the stack stores. With 10 lights pushed and 8 stored, the error is
    // logged once, the flag on the stack silences later geometry of the same update, and the list
    // receives the first 8.
    const int32_t count = lights.GetCount();
    const int32_t stored = lights.GetStoredCount();
    if (count > stored && !lights.IsOverflowReported()) {
        LogError("Spatial::UpdateRS: %d lights on one path, only the first %d are used", count, stored);
        lights.SetOverflowReported();
    }
    list.SetQuantity(0);
    for (int32_t i = 0; i < stored; ++i)
        list.Append(Ptr<Light>(lights.GetEntry(i)));
}

void Spatial::OnDraw(Renderer* renderer, bool noCull)
{
    if (renderer == nullptr)
        return;
    Camera* camera = renderer->GetCamera();
    if (camera == nullptr)
        return;
    // A drawn geometry is timed on its profiling node: fetch the node while
    // the culling test runs.
    __builtin_prefetch(mProfilingNode);
    // The culling test and the drawing below it may change the plane state. It is put back only
    // after Draw, so that the subtree works with this element's result and the next sibling starts
    // from the caller's value.
    const uint32_t planeState = camera->GetPlaneState();
    if (mNoCull || !camera->Culled(*mWorldBound)) {
        // The hooks run before the ForceCull test, so a controller still learns that the element
        // is in view when it is not drawn.
        if (GetControllerQuantity() > 0)
            NotifyControllersVisible(camera);
        if (!mForceCull)
            Draw(renderer, noCull);
    }
    camera->SetPlaneState(planeState);
}

void Spatial::PreDraw(Camera* camera)
{
    // The quantity is read again afterwards because a hook may have removed the last controller or
    // added one. The flag is cleared only on what remains once the hooks have run.
    if (GetControllerQuantity() > 0)
        PreDrawControllers(camera);
    // Nothing below: the element's own controllers decide.
    if (GetControllerQuantity() == 0)
        mMayHaveControllers = false;
}

// Relaxed order is enough, as the counter only shows that a mark was made and publishes no other
// data.
std::atomic<uint32_t> Spatial::sMarkCount{0};

void Spatial::OnControllerAttached() { MarkMayHaveControllers(); }

void Spatial::MarkMayHaveControllers()
{
    // Counted even when the loop below stops at once, so that a pass comparing counts also notices
    // a mark on an element whose flag was already set.
    sMarkCount.fetch_add(1, std::memory_order_relaxed);
    // Stopping at the first flagged element is right only while a flagged element has flagged
    // ancestors. SetParent keeps that rule when a subtree moves.
    for (Spatial* element = this; element != nullptr && !element->mMayHaveControllers; element = element->mParent)
        element->mMayHaveControllers = true;
}

void Spatial::Bind(Renderer* renderer, SoundRenderer* /*soundRenderer*/)
{
    if (renderer == nullptr)
        LogError("Spatial::Bind: pRenderer==NULL");
}

void Spatial::Unbind() {}

void Spatial::DoPick(const Ray3f& /*ray*/, PickArray& /*results*/) {}

// ---- Render states, lights, effects

void Spatial::SetWorldBound(BoundingVolume* bound)
{
    // The old bound stays in place on null, since the passes use the bound without testing it.
    if (bound == nullptr) {
        LogError("Spatial::SetWorldBound: bound is null");
        return;
    }
    mWorldBound = bound;
}

void Spatial::SetGlobalState(GlobalState* state)
{
    if (state == nullptr) {
        LogError("Spatial::SetGlobalState: state is null");
        return;
    }
    const int32_t type = state->GetStateType();
    // PushState and PopState use the type as an index into the stacks without checking it, so a
    // type out of range must not enter the list.
    if (type < 0 || type >= GlobalState::MAX_STATE_TYPE) {
        LogError("Spatial::SetGlobalState: state type %d is not one of the %d", type, GlobalState::MAX_STATE_TYPE);
        return;
    }
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i) {
        if (mGlobalStates[i]->GetStateType() == type) {
            // The new state takes the old one's place in the list, which keeps one state per type
            // and leaves the order of the others unchanged.
            mGlobalStates[i] = state;
            return;
        }
    }
    InsertAtFront(mGlobalStates, state);
}

GlobalState* Spatial::GetGlobalState(int32_t type) const
{
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i)
        if (mGlobalStates[i]->GetStateType() == type)
            return mGlobalStates[i].Get();
    return nullptr;
}

GlobalState* Spatial::GetGlobalStateAt(int32_t index) const
{
    if (index < 0 || index >= mGlobalStates.GetQuantity())
        return nullptr;
    return mGlobalStates[index].Get();
}

void Spatial::DetachGlobalState(int32_t type)
{
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i) {
        if (mGlobalStates[i]->GetStateType() == type) {
            // The search can end here because the list holds at most one state of each type.
            mGlobalStates.RemoveAt(i);
            return;
        }
    }
}

void Spatial::DetachAllGlobalStates() { mGlobalStates.SetQuantity(0); }

void Spatial::AttachLight(Light* light)
{
    if (light == nullptr)
        return;
    // The search starts at the light itself, so this one test refuses both the element as its own
    // light and a longer ring. If A is lit by B, and B by C, then attaching A to C is refused,
    // because A reaches C.
    if (static_cast<Spatial*>(light)->ReachesThroughLights(this)) {
        // Lights hold their own lights: a light that reached back here would
        // keep itself alive and send name searches round for ever.
        LogError("Spatial::AttachLight: light '%s' is this element or lit by it", light->GetName().GetText());
        return;
    }
    for (int32_t i = 0; i < mLights.GetQuantity(); ++i)
        if (mLights[i].Get() == light)
            return;
    InsertAtFront(mLights, light);
}

bool Spatial::ReachesThroughLights(const Spatial* element) const
{
    // Walks the light lists with an explicit stack instead of recursion. The seen list makes the
    // search end even if the lists already form a ring, and visits a light shared by several
    // elements only once.
    std::vector<const Spatial*> pending{this};
    std::vector<const Spatial*> seen;
    while (!pending.empty()) {
        const Spatial* current = pending.back();
        pending.pop_back();
        if (current == element)
            return true;
        if (std::find(seen.begin(), seen.end(), current) != seen.end())
            continue;
        seen.push_back(current);
        for (int32_t i = 0; i < current->mLights.GetQuantity(); ++i)
            pending.push_back(current->mLights[i].Get());
    }
    return false;
}

Light* Spatial::GetLight(int32_t index) const
{
    if (index < 0 || index >= mLights.GetQuantity())
        return nullptr;
    return mLights[index].Get();
}

void Spatial::DetachAllLights() { mLights.SetQuantity(0); }

void Spatial::AttachEffect(Effect* effect)
{
    if (effect != nullptr)
        mEffectList.Append(Ptr<Effect>(effect));
}

Effect* Spatial::GetEffect(int32_t index) const
{
    if (index < 0 || index >= mEffectList.GetQuantity())
        return nullptr;
    return mEffectList[index].Get();
}

void Spatial::SetAttachedEffect(Effect* effect) { mAttachedEffect = effect; }

// ---- Hierarchy

void Spatial::SetParent(Node* parent)
{
    mParent = parent;
    // The profiler tree mirrors the scene tree, so a detached element's node has no parent either.
    mProfilingNode->SetParent(parent != nullptr ? parent->GetProfilingNode() : nullptr);
    // A subtree built apart may already be flagged. Its new ancestors must be marked, or the
    // pre-draw pass would skip it. The old ancestors keep their flags until a pass clears them.
    if (parent != nullptr && mMayHaveControllers)
        parent->MarkMayHaveControllers();
}

void Spatial::DetachFromParent()
{
    if (mParent == nullptr)
        return;
    // The parent may hold the last reference.
    const Ptr<Spatial> held(this);
    mParent->DetachChild(this);
}

bool Spatial::Reparent(Node* newParent, bool allowDetach)
{
    if (newParent == nullptr)
        return false;
    // The move can drop the old parent's reference, which may be the last one, so this reference
    // keeps the element alive until the call returns.
    const Ptr<Spatial> held(this);
    if (mParent != nullptr && !allowDetach)
        return false;
    // Attaching takes the element from its old parent once the new one
    // accepts it, so a refused move leaves it where it was.
    return newParent->AttachChild(this) >= 0;
}

String Spatial::DumpTree(char indent, int32_t depth)
{
    // Built in one growing buffer: a deep tree's lines would otherwise be
    // copied once per level.
    std::string out;
    AppendTree(out, indent, depth);
    return String(static_cast<int32_t>(out.size()), out.data());
}

void Spatial::AppendTree(std::string& out, char indent, int32_t depth)
{
    // A negative depth counts as zero; cast unchecked, it would become a huge length. With indent
    // '.' and depth 2, an element named Hut begins its line with "..Hut (".
    out.append(static_cast<size_t>(depth > 0 ? depth : 0), indent);
    out.append(GetName().GetText(), static_cast<size_t>(GetName().GetLength()));
    out += " (";
    out += GetType().GetName();
    out += ")\n";
}

// ---- Object

String Spatial::GetProfilingName() const
{
    if (!GetName().IsEmpty())
        return GetName();
    // The decimal address, written by hand: every element is named so when
    // it is made, and a formatted print cost more than the rest of its making.
    char address[32];
    // Digits come out lowest first, so they are written backwards from the terminator: 4096 stores
    // 6, 9, 0, 4 and reads correctly from start. A 64-bit address needs at most 20 digits, which
    // fits the buffer.
    char* start = address + sizeof(address) - 1;
    *start = 0;
    uintptr_t value = reinterpret_cast<uintptr_t>(this);
    do {
        *--start = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return String(start);
}

void Spatial::RenameProfilingNode()
{
    const String name = GetProfilingName();
    if (mProfilingNode->GetName() != name)
        mProfilingNode->SetName(name);
}

void Spatial::SetName(const String& name)
{
    // The base must store the name first, because the profiling name is derived from it. Setting
    // an empty name brings the address back.
    SceneObject::SetName(name);
    RenameProfilingNode();
}

Object* Spatial::GetObjectByName(const String& name)
{
    Object* found = SceneObject::GetObjectByName(name);
    if (found == nullptr)
        found = mWorldBound->GetObjectByName(name);
    // The null test in each loop condition ends the search at the first match, so the order of
    // these steps decides which of several equal names is returned.
    for (int32_t i = 0; found == nullptr && i < mGlobalStates.GetQuantity(); ++i)
        found = mGlobalStates[i]->GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mLights.GetQuantity(); ++i)
        found = mLights[i]->GetObjectByName(name);
    if (found == nullptr && mAttachedEffect)
        found = mAttachedEffect->GetObjectByName(name);
    return found;
}

void Spatial::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    SceneObject::GetAllObjectsByName(name, objects);
    mWorldBound->GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i)
        mGlobalStates[i]->GetAllObjectsByName(name, objects);
    for (int32_t i = 0; i < mLights.GetQuantity(); ++i)
        mLights[i]->GetAllObjectsByName(name, objects);
    if (mAttachedEffect)
        mAttachedEffect->GetAllObjectsByName(name, objects);
}

void Spatial::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Zeroed before any early return, so that a record that breaks off does not leave Link with
    // counts from an earlier load.
    mStatesToLink = 0;
    mLightsToLink = 0;
    mEffectsToLink = 0;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    mLocal.Load(stream);
    mWorld.Load(stream);
    stream.ReadBool(mForceCull);
    stream.ReadBool(mWorldIsCurrent);
    stream.ReadBool(mWorldBoundIsCurrent);
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);

    int32_t states = 0;
    if (!stream.ReadCount(states, 4, "Spatial render state"))
        return;
    for (int32_t i = 0; i < states; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    int32_t lights = 0;
    if (!stream.ReadCount(lights, 4, "Spatial light"))
        return;
    for (int32_t i = 0; i < lights; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    int32_t effects = 0;
    // A 1.1 record has no effect count at all: effects stays 0 and the next id is already the
    // attached effect. Records of 1.2 or 2.0 carry the count.
    if (HasEffectList(stream.GetVersion())) {
        if (!stream.ReadCount(effects, 4, "Spatial effect"))
            return;
        for (int32_t i = 0; i < effects; ++i) {
            stream.Read4(id);
            link.Add(id);
        }
    }
    stream.Read4(id);
    link.Add(id);
    // The counts are handed over only once the whole record is read; after a refused count they
    // are still zero and Link's list loops do not run.
    mStatesToLink = states;
    mLightsToLink = lights;
    mEffectsToLink = effects;
}

void Spatial::Link(Stream& stream, StreamLink& link)
{
    SceneObject::Link(stream, link);
    Ptr<BoundingVolume> bound;
    link.LinkNext(stream, bound);
    // Without a stored bound the element keeps the sphere it was made with.
    if (bound)
        mWorldBound = bound;

    // The lists keep their saved order; a file that names a second state of
    // one type, or a light twice, keeps the first.
    for (int32_t i = 0; i < mStatesToLink; ++i) {
        Ptr<GlobalState> state;
        link.LinkNext(stream, state);
        // LinkNext comes before each test that skips an entry, so a rejected reference still uses
        // up its id and the following ones stay matched.
        if (!state)
            continue;
        const int32_t type = state->GetStateType();
        if (type < 0 || type >= GlobalState::MAX_STATE_TYPE || GetGlobalState(type) != nullptr)
            continue;
        // Appending keeps the saved order; SetGlobalState would put each new type at the front and
        // reverse the list on every load.
        mGlobalStates.Append(state);
    }
    for (int32_t i = 0; i < mLightsToLink; ++i) {
        Ptr<Light> light;
        link.LinkNext(stream, light);
        if (!light || light.Get() == static_cast<SceneObject*>(this))
            continue;
        bool attached = false;
        for (int32_t j = 0; j < mLights.GetQuantity() && !attached; ++j)
            attached = mLights[j] == light;
        if (!attached)
            mLights.Append(light);
    }
    for (int32_t i = 0; i < mEffectsToLink; ++i) {
        Ptr<Effect> effect;
        link.LinkNext(stream, effect);
        // An effect that did not link is kept as an empty entry, so code that walks this list has
        // to test each one.
        mEffectList.Append(effect);
    }
    link.LinkNext(stream, mAttachedEffect);
    mStatesToLink = 0;
    mLightsToLink = 0;
    mEffectsToLink = 0;
}

bool Spatial::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!SceneObject::Register(stream, owner, referenceText))
        return false;
    // References are handed on only after the base has accepted the object; when it returns false,
    // nothing below is registered.
    stream.RegisterReference(mWorldBound.Get(), this, referenceText);
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i)
        stream.RegisterReference(mGlobalStates[i].Get(), this, referenceText);
    for (int32_t i = 0; i < mLights.GetQuantity(); ++i)
        stream.RegisterReference(mLights[i].Get(), this, referenceText);
    for (int32_t i = 0; i < mEffectList.GetQuantity(); ++i)
        stream.RegisterReference(mEffectList[i].Get(), this, referenceText);
    stream.RegisterReference(mAttachedEffect.Get(), this, referenceText);
    return true;
}

void Spatial::Save(Stream& stream)
{
    SceneObject::Save(stream);
    // The order and widths must match Load field by field, and GetDiskUsed must count the same
    // bytes. NoCull is not written, so a loaded element keeps the constructor's value.
    mLocal.Save(stream);
    mWorld.Save(stream);
    stream.WriteBool(mForceCull);
    stream.WriteBool(mWorldIsCurrent);
    stream.WriteBool(mWorldBoundIsCurrent);
    stream.WritePointer(mWorldBound.Get());
    stream.Write4(mGlobalStates.GetQuantity());
    for (int32_t i = 0; i < mGlobalStates.GetQuantity(); ++i)
        stream.WritePointer(mGlobalStates[i].Get());
    stream.Write4(mLights.GetQuantity());
    for (int32_t i = 0; i < mLights.GetQuantity(); ++i)
        stream.WritePointer(mLights[i].Get());
    if (HasEffectList(stream.GetVersion())) {
        // Entries that did not link are left out, and the count says so: a
        // count above the references written would shift every later field.
        int32_t written = 0;
        for (int32_t i = 0; i < mEffectList.GetQuantity(); ++i)
            if (mEffectList[i])
                ++written;
        stream.Write4(written);
        for (int32_t i = 0; i < mEffectList.GetQuantity(); ++i)
            if (mEffectList[i])
                stream.WritePointer(mEffectList[i].Get());
    }
    stream.WritePointer(mAttachedEffect.Get());
}

int32_t Spatial::GetMemoryUsed() const
{
    // Only what Spatial adds to SceneObject is counted here, since the base reports its own part.
    // Three states and one light add 4 * 8 = 32 bytes of list entries.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(Spatial) - sizeof(SceneObject)) +
           kSpatialListEntryBytes * (mGlobalStates.GetQuantity() + mLights.GetQuantity());
}

int32_t Spatial::GetDiskUsed(const Stream& stream) const
{
    // With transforms of 63 bytes the fixed part is 126 + 3 + 16 = 145 bytes; two states and one
    // light bring it to 157, before the base part.
    int32_t bytes = SceneObject::GetDiskUsed(stream) + kSpatialFixedRecordBytes + 4 * mGlobalStates.GetQuantity() +
                    4 * mLights.GetQuantity();
    if (HasEffectList(stream.GetVersion())) {
        // The effect count takes 4 bytes even for an empty list. Empty entries are passed over as
        // in Save, so a list of three with one empty adds 4 + 8 = 12.
        bytes += 4;
        for (int32_t i = 0; i < mEffectList.GetQuantity(); ++i)
            if (mEffectList[i])
                bytes += 4;
    }
    return bytes;
}

} // namespace Ro3
