#pragma once
// The scene element that is drawn: a leaf holding a vertex and an index
// interface, a model-space bound, the lockable effects that may draw it with
// the one chosen for drawing, and the render states and lights the
// render-state update hands it. The draw pass hands a visible one to the
// renderer, which binds it on first use. Abstract in the file format: only
// its subclasses (the lockable mesh and others) have factories.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "render/states/GlobalState.h"
#include "render/LockableEffect.h"
#include "render/RendererHold.h"
#include "scene/Light.h"
#include "scene/Spatial.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/VertexInterface.h"

#include <cstdint>

namespace Ro3 {

class Geometry;

class LockableGeometry : public Spatial {
    RO3_DECLARE_RTTI
public:
    // How indices form primitives.
    enum PrimitiveType : int32_t {
        PRIMITIVE_POINTS = 0,
        PRIMITIVE_LINES = 1,
        PRIMITIVE_LINE_STRIP = 2,
        PRIMITIVE_LINE_LOOP = 3,
        PRIMITIVE_TRIANGLES = 4
    };
    // The model bound given to a geometry whose positions cannot be read, so
    // that it is not culled away as empty.
    static constexpr float EMPTY_BOUND_RADIUS = 10.0f;
    // 16-bit indices address at most this many vertices.
    static constexpr int32_t MAX_SHORT_INDEX_VERTICES = 0x10000;

    ~LockableGeometry() override;

    // UpdateModelBound, then UpdateModelNormals when asked.
    virtual void UpdateMS(bool updateNormals);
    // Appends the effect; null is ignored, and an effect whose own vertex data
    // repeats an element of the geometry is refused without a message.
    virtual void AttachEffect(LockableEffect* effect);
    using Spatial::AttachEffect;
    // Null past the end; a negative index gives the first effect.
    virtual LockableEffect* GetEffect(int32_t index) const;
    virtual LockableEffect* GetActiveEffect() const { return mActiveEffect.Get(); }
    virtual const Array<Ptr<LockableEffect>>& GetEffects() const { return mEffects; }
    // Drops the hardware copy of the vertices, every effect and the active one.
    virtual void RemoveAllEffects();
    // Appends the effect without any test and makes it the active one.
    virtual void SetActiveEffect(LockableEffect* effect);
    // Equal attached states, equal declarations, effects and lights that pair
    // up one to one, and no controllers on either.
    virtual bool HasSameRenderState(const LockableGeometry* other) const;
    // Both interfaces and every effect's own vertex data are shared.
    virtual bool IsShared() const;
    // Fits the model bound to the active positions (Float3 or Float4 only);
    // without readable positions a sphere of radius 10 at the origin. Timed as
    // "Geometry::UpdateModelBound" on the element's profiling node.
    virtual void UpdateModelBound();
    virtual void UpdateModelNormals();

    // Picks the first supported effect when none is active, binds it, then
    // lets the renderer create the hardware buffers; the renderer is
    // remembered.
    void Bind(Renderer* renderer, SoundRenderer* soundRenderer) override;
    // Unbinds the active effect and, with the renderer that bound the
    // geometry (the current one when none did; none once that renderer is
    // gone), drops and forgets both hardware buffers.
    void Unbind() override;
    void UpdateWorldBound() override;
    void UpdateState(GlobalStateStack* stacks, LightStack* lights) override;
    void Draw(Renderer* renderer, bool noCull) override;
    void DoPick(const Ray3f& ray, PickArray& results) override;

    BoundingVolume* GetModelBound() const { return mModelBound.Get(); }
    // Null is refused: a geometry always has a model bound.
    void SetModelBound(BoundingVolume* bound);
    IndexInterface* GetIndices() const { return mIndices.Get(); }
    VertexInterface* GetVertices() const { return mVertices.Get(); }
    int32_t GetPrimitiveType() const { return mPrimitiveType; }
    // Bytes per index of the hardware index buffer a renderer makes for this
    // geometry: 4 when its vertex capacity is beyond what 16-bit indices
    // address, else 2. A renderer may always use 4.
    int32_t GetHardwareIndexSize() const;
    // The effective state of each of the 13 types (null where none applies),
    // as the last render-state update left them.
    GlobalState* const* GetStates() const { return mStateObjects; }
    GlobalState* GetState(int32_t type) const;
    const Array<Ptr<Light>>& GetLights() const { return mLights; }
    // Asks the cache for what a draw reads: the state array and the active effect.
    void PrefetchDrawData() const
    {
        const char* states = reinterpret_cast<const char*>(mStateObjects);
        __builtin_prefetch(states);
        __builtin_prefetch(states + 64);
        __builtin_prefetch(states + sizeof(mStateObjects) + sizeof(mActiveEffect) - 1);
    }

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the spatial part: references to the indices, the vertices
    // and the model bound, for versions before 1.9 the active effect's, then
    // the count of effects and one reference each.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    // For loading: no interfaces.
    LockableGeometry();
    // Note the order: indices first.
    LockableGeometry(IndexInterface* indices, VertexInterface* vertices);
    // A position element (Float3) with positionHint and, when normalHint is
    // not 0, a normal element (Float3); the data is zeroed.
    LockableGeometry(int32_t indexCount, int32_t vertexCount, int32_t indexHint, int32_t positionHint,
                     int32_t normalHint);
    // A lockable copy of a plain geometry: its name, positions (and normals,
    // when it has them) with vertexHint, its indices with indexHint, its
    // transforms and flags; the world and model bounds are the geometry's own
    // objects, shared, and the model bound is fitted again. The interfaces
    // are shared when the arrays are. No effect is taken over.
    LockableGeometry(Geometry* geometry, int32_t vertexHint, int32_t indexHint);

    void SetPrimitiveType(int32_t type) { mPrimitiveType = type; }
    void SetIndexInterface(IndexInterface* indices) { mIndices = indices; }
    void SetVertexInterface(VertexInterface* vertices) { mVertices = vertices; }

private:
    void FitModelBound();
    static bool HasActiveEffectReference(const Stream& stream);
    int32_t CountEffects() const;

    // What a draw reads first lies together, so that it takes few cache lines:
    // the states uncounted (the renderer's state array) and the active effect.
    GlobalState* mStateObjects[GlobalState::MAX_STATE_TYPE];
    Ptr<LockableEffect> mActiveEffect;
    Ptr<BoundingVolume> mModelBound;
    Ptr<IndexInterface> mIndices;
    Ptr<VertexInterface> mVertices;
    Array<Ptr<LockableEffect>> mEffects;
    int32_t mPrimitiveType;
    Ptr<GlobalState> mStates[GlobalState::MAX_STATE_TYPE];
    Array<Ptr<Light>> mLights;

    int32_t mEffectsToLink;
    bool mActiveEffectToLink;
    RendererHold mRenderer;
};

} // namespace Ro3
