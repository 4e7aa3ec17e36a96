#pragma once
// The base of every element of a scene tree: nodes, geometry, cameras, lights
// and game elements. It holds the local and world transforms, the world bound,
// the parent link, the attached render states, lights and effects, two culling
// flags and a node of the profiler tree, and defines the three passes every
// tree goes through: the geometric update (controllers, world transforms down
// the tree, bounds back up), the render-state update (each geometry receives
// the effective state of every type and its lights) and the draw pass (world
// bounds tested against the camera's planes, visible elements drawn).
// Abstract: no factory is registered under "Ro3.Spatial".
#include "core/containers/Array.h"
#include "core/math/IntersectionQuery.h"
#include "core/objects/Ptr.h"
#include "core/profiling/TimerProfiler.h"
#include "core/scene/SceneObject.h"
#include "render/Effect.h"
#include "scene/BoundingVolume.h"
#include "scene/StateStack.h"
#include "scene/Transform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class Camera;
class GlobalState;
class Light;
class Node;
class Renderer;
class SoundRenderer;

class Spatial : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // One hit of the pick pass: the element hit and the ray parameter.
    class PickRecord {
    public:
        PickRecord(Spatial* element, float rayParameter);
        virtual ~PickRecord();

        Ptr<Spatial> Element;
        float RayParameter;
    };
    using PickArray = std::vector<std::unique_ptr<PickRecord>>;

    ~Spatial() override;

    // ---- Transforms, bound, flags, parent

    Transform& GetLocal() { return mLocal; }
    const Transform& GetLocal() const { return mLocal; }
    void SetLocal(const Transform& local) { mLocal = local; }
    Transform& GetWorld() { return mWorld; }
    const Transform& GetWorld() const { return mWorld; }
    void SetWorld(const Transform& world) { mWorld = world; }
    // Set by an owner that keeps World itself: the update leaves it alone.
    bool IsWorldCurrent() const { return mWorldIsCurrent; }
    void SetWorldIsCurrent(bool current) { mWorldIsCurrent = current; }

    BoundingVolume* GetWorldBound() const { return mWorldBound.Get(); }
    // An element always has a world bound: null is refused.
    void SetWorldBound(BoundingVolume* bound);
    // Set by an owner that keeps the world bound itself: updates leave it alone.
    bool IsWorldBoundCurrent() const { return mWorldBoundIsCurrent; }
    void SetWorldBoundIsCurrent(bool current) { mWorldBoundIsCurrent = current; }

    // Never drawn; the visibility hooks of its controllers still run.
    bool GetForceCull() const { return mForceCull; }
    void SetForceCull(bool forceCull) { mForceCull = forceCull; }
    // Skips the culling test (always visible); not stored.
    bool GetNoCull() const { return mNoCull; }
    void SetNoCull(bool noCull) { mNoCull = noCull; }

    Node* GetParent() const { return mParent; }

    // Ask the cache for what the geometric update reads of an element (the
    // first line, which holds the class, and the fields up to the world
    // transform), a few elements before the update reaches it: the update
    // walks thousands of separately allocated elements per frame.
    void PrefetchForUpdate() const
    {
        const char* bytes = reinterpret_cast<const char*>(this);
        const char* end = reinterpret_cast<const char*>(&mWorld + 1);
        PrefetchLine(bytes);
        for (const char* line = bytes + sizeof(Object); line < end; line += 64)
            PrefetchLine(line);
        PrefetchLine(end - 1);
    }
    // The kind and the first fields of the world bound (a sphere's whole
    // sphere); the element's own fields should be on their way already.
    void PrefetchWorldBound() const
    {
        const char* bytes = reinterpret_cast<const char*>(mWorldBound.Get());
        PrefetchLine(bytes + sizeof(SceneObject) - 4);
        PrefetchLine(bytes + sizeof(SceneObject) + 15);
    }
    // Asks the cache for the line holding address. Written as the instruction
    // itself where there is one: the compiler drops its prefetch built-in
    // inside a condition or a loop whose only effect it is.
    static void PrefetchLine(const void* address)
    {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
        __builtin_prefetch(address);
#endif
    }
    // The element's node in the profiler tree, under its parent's node: named
    // like the element, the decimal address while the name is empty. Its own
    // operations (a geometry's bound and normal fits, the renderer's draw of
    // it) are timed on it.
    TimerProfiler* GetProfilingNode() const { return mProfilingNode; }

    // ---- Passes

    // Controllers, world transforms down the tree and bounds up it; with
    // initiator, every ancestor's bound too (callers on a root pass true).
    // Inline: nodes run it for every child.
    void UpdateGS(double appTime, bool initiator = true)
    {
        UpdateWorldData(appTime);
        if (!mWorldBoundIsCurrent)
            UpdateWorldBound();
        if (initiator)
            PropagateBoundToRoot();
    }
    // This element's bound, then every ancestor's, parent first.
    void UpdateBS();
    // Every ancestor's bound, parent first.
    void PropagateBoundToRoot();

    // Called with both stacks null, starts the render-state update here, with
    // the states and lights of every ancestor (root first) below this
    // element's own; every geometry below receives the top state of each type
    // and the lights on its path.
    virtual void UpdateRS(GlobalStateStack* stacks = nullptr, LightStack* lights = nullptr);

    // The draw pass entry of every element: without a current camera nothing;
    // otherwise, when NoCull is set or the bound is not culled, the
    // controllers' visibility hooks run and, unless ForceCull, the element
    // draws. The camera's plane state is restored afterwards. The pass's
    // caller holds the camera.
    void OnDraw(Renderer* renderer, bool noCull);

    // World = parent's World ∘ Local (a copy of Local for a root), unless the
    // owner keeps World itself; after the controllers of the element, its
    // states and its lights ran.
    virtual void UpdateWorldData(double appTime);
    virtual void UpdateWorldBound() = 0;
    // Nodes hand the stacks to their children; geometry takes its states and lights.
    virtual void UpdateState(GlobalStateStack* stacks, LightStack* lights) = 0;
    // Draws the element (the draw pass calls it for visible elements).
    virtual void Draw(Renderer* renderer, bool noCull) = 0;

    // The pre-draw pass: the controllers' pre-draw hooks; nodes recurse. The
    // pass only serves controllers, so it skips every subtree that carries
    // none: an override must do its work through controllers as well.
    virtual void PreDraw(Camera* camera);
    // False only when neither this element nor any below it carries a
    // controller; true may be left over from a controller or child since
    // gone, until the next pre-draw pass through the element.
    bool MayHaveControllers() const { return mMayHaveControllers; }
    virtual void Bind(Renderer* renderer, SoundRenderer* soundRenderer);
    virtual void Unbind();
    virtual void DoPick(const Ray3f& ray, PickArray& results);

    // ---- Render states, lights, effects

    // Replaces an attached state of the same type (nothing for the same
    // object); a new type goes to the front. Null, or a state whose type lies
    // outside the 13, is refused. Attaching or detaching changes nothing
    // until the owner runs UpdateRS.
    void SetGlobalState(GlobalState* state);
    GlobalState* GetGlobalState(int32_t type) const;
    void DetachGlobalState(int32_t type);
    void DetachAllGlobalStates();
    int32_t GetGlobalStateQuantity() const { return mGlobalStates.GetQuantity(); }
    // In list order, newest first; null past the end.
    GlobalState* GetGlobalStateAt(int32_t index) const;

    // At the front unless attached already; null, the element itself and a
    // light that this element lights (directly or through other lights) are
    // refused.
    void AttachLight(Light* light);
    Light* GetLight(int32_t index) const;
    int32_t GetLightQuantity() const { return mLights.GetQuantity(); }
    void DetachAllLights();

    // Appends to the effect list (null ignored, duplicates allowed).
    virtual void AttachEffect(Effect* effect);
    int32_t GetEffectQuantity() const { return mEffectList.GetQuantity(); }
    Effect* GetEffect(int32_t index) const;
    // A node that carries an effect is drawn through the renderer's deferred list.
    Effect* GetAttachedEffect() const { return mAttachedEffect.Get(); }
    void SetAttachedEffect(Effect* effect);

    // ---- Hierarchy

    // Called only by the child operations of Node, which keep the counts:
    // sets the parent and moves the profiling node under the parent's; an
    // element that may have controllers marks its new ancestors.
    virtual void SetParent(Node* parent);
    void DetachFromParent();
    // False for a null parent, and for an element that has a parent unless
    // detaching is allowed; otherwise attaches it to the new parent.
    bool Reparent(Node* newParent, bool allowDetach);
    // One line per element: depth indent characters, the name, " (", the
    // type name, ")\n"; nodes add their children's lines one level deeper.
    String DumpTree(char indent, int32_t depth);
    // Appends this element's line of DumpTree; nodes add their children's.
    virtual void AppendTree(std::string& out, char indent, int32_t depth);

    // ---- Object

    void SetName(const String& name) override;
    // This element and its controllers, then the world bound, each state,
    // each light and the attached effect; the first match.
    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the scene-object part: Local and World (63 bytes each),
    // ForceCull, WorldIsCurrent, WorldBoundIsCurrent, the world bound's
    // reference, the states and the lights (count and references each),
    // from version 1.2 the effect list (count and references), then the
    // attached effect's reference.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    Spatial();

    // A controller attached here: this element and its ancestors may have
    // controllers.
    void OnControllerAttached() override;
    // Sets the flag of this element and of each ancestor up to the first one
    // that has it: an element without the flag never has one with it below.
    void MarkMayHaveControllers();
    // The pre-draw pass's finding for this element: whether it or an element
    // below it carries controllers. Only a pass that has just visited the
    // whole subtree may clear it.
    void SetMayHaveControllers(bool mayHave) { mMayHaveControllers = mayHave; }
    // Counts the marks ever made, so that a pass can tell whether a hook it
    // ran marked anything while it went over the children.
    static uint32_t GetMarkCount() { return sMarkCount.load(std::memory_order_relaxed); }

    // World from the parent's world and the local transform, unless WorldIsCurrent.
    void ComposeWorld();

    // For geometry: replaces the list by the lights of the stack, bottom
    // first. A path with more lights than the stack stores gives the stored
    // ones and is reported once per update.
    static void CopyLights(LightStack& lights, Array<Ptr<Light>>& list);

private:
    void PushState(GlobalStateStack* stacks, LightStack* lights);
    void PopState(GlobalStateStack* stacks, LightStack* lights);
    // Pushes the states of every ancestor, root first, then this element's.
    void PropagateStateFromRoot(GlobalStateStack* stacks, LightStack* lights);
    // True when element is this one or reached from it through light lists.
    bool ReachesThroughLights(const Spatial* element) const;
    String GetProfilingName() const;
    void RenameProfilingNode();

    // What the passes read for every element comes first and together, so
    // that each element costs the cache as few lines as it can.
    bool mWorldIsCurrent;
    bool mWorldBoundIsCurrent;
    bool mForceCull;
    bool mNoCull;
    bool mMayHaveControllers;
    Node* mParent;
    Ptr<BoundingVolume> mWorldBound;
    Array<Ptr<GlobalState>> mGlobalStates;
    Array<Ptr<Light>> mLights;
    Transform mLocal;
    Transform mWorld;
    TimerProfiler* mProfilingNode;
    Ptr<Effect> mAttachedEffect;
    Array<Ptr<Effect>> mEffectList;

    // References read by Load and not yet linked.
    int32_t mStatesToLink;
    int32_t mLightsToLink;
    int32_t mEffectsToLink;

    // Loader threads link trees of their own while the main thread draws.
    static std::atomic<uint32_t> sMarkCount;
};

} // namespace Ro3
