/*
 * Builds, compares, binds, updates and streams a scene leaf that draws from a vertex and an index
 * interface. Reading takes two steps: Load queues object ids and notes in mEffectsToLink and
 * mActiveEffectToLink what it queued, then Link takes the references back in the same order. For
 * drawing, UpdateState leaves states and lights on the leaf, Bind settles mActiveEffect and
 * remembers the renderer, Draw hands the leaf over, and Unbind goes back to the remembered
 * renderer. The record layout is spelled out in Load, Link, Save and GetDiskUsed, so these have to
 * change together.
 */
#include "scene/geometry/LockableGeometry.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "scene/SphereBV.h"
#include "scene/geometry/Geometry.h"

#include <algorithm>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LockableGeometry, "Ro3.LockableGeometry", Spatial);

namespace {
// Each entry of mine takes the first unpaired entry of theirs that equals it.
template <class T, class Equal>
bool PairGreedily(const Array<Ptr<T>>& mine, const Array<Ptr<T>>& theirs, Equal equal)
{
    // With equal lengths, a partner for each of mine also uses up all of theirs, so no second pass
    // from the other side is needed.
    if (mine.GetQuantity() != theirs.GetQuantity())
        return false;
    // The marks make duplicates count: {A, A} against {A, B} pairs the first A, then finds only B
    // left and fails.
    std::vector<bool> paired(static_cast<size_t>(theirs.GetQuantity()), false);
    for (int32_t i = 0; i < mine.GetQuantity(); ++i) {
        bool found = false;
        for (int32_t j = 0; j < theirs.GetQuantity() && !found; ++j) {
            if (!paired[j] && equal(mine[i].Get(), theirs[j].Get())) {
                paired[j] = true;
                found = true;
            }
        }
        if (!found)
            return false;
    }
    return true;
}
} // namespace

// The other constructors delegate here, so mModelBound is set from the start; FitModelBound,
// UpdateWorldBound and the name searches use it without a null test.
LockableGeometry::LockableGeometry()
    : mModelBound(new SphereBV()), mEffects(0, 1), mPrimitiveType(PRIMITIVE_TRIANGLES), mLights(8, 8),
      mEffectsToLink(0), mActiveEffectToLink(false)
{
    // Raw pointers are not cleared by themselves, and GetState may be asked before the first
    // UpdateState.
    for (GlobalState*& state : mStateObjects)
        state = nullptr;
}

// Stores both pointers as given and leaves the model bound unfitted until UpdateModelBound or
// UpdateMS runs.
LockableGeometry::LockableGeometry(IndexInterface* indices, VertexInterface* vertices) : LockableGeometry()
{
    mIndices = indices;
    mVertices = vertices;
}

LockableGeometry::LockableGeometry(int32_t indexCount, int32_t vertexCount, int32_t indexHint, int32_t positionHint,
                                   int32_t normalHint)
    : LockableGeometry()
{
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0, positionHint);
    // A hint of 0 stands for "no normals", so it cannot be passed as a usable hint for them.
    if (normalHint != 0)
        declaration->AddElement(VertexDeclaration::USAGE_NORMAL, VertexDeclaration::TYPE_FLOAT3, 0, normalHint);
    mVertices = new VertexInterface(declaration, vertexCount);
    mIndices = new IndexInterface(indexHint, indexCount);
}

// A null geometry leaves the same object as the default constructor, without interfaces. Otherwise
// both interfaces are made even when the source lacks an array, with a count of 0 for what is
// missing.
LockableGeometry::LockableGeometry(Geometry* geometry, int32_t vertexHint, int32_t indexHint) : LockableGeometry()
{
    if (geometry == nullptr)
        return;
    SetName(geometry->GetName());
    Vector3fArray* positions = geometry->GetVertices();
    Vector3fArray* normals = geometry->GetNormals();
    IntArray* indices = geometry->GetIndices();
    const int32_t vertexCount = positions != nullptr ? positions->GetQuantity() : 0;
    const int32_t indexCount = indices != nullptr ? indices->GetQuantity() : 0;

    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0, vertexHint,
                            positions != nullptr ? positions->GetName() : String());
    if (normals != nullptr)
        declaration->AddElement(VertexDeclaration::USAGE_NORMAL, VertexDeclaration::TYPE_FLOAT3, 0, vertexHint,
                                normals->GetName());
    mVertices = new VertexInterface(declaration, vertexCount);
    mIndices = new IndexInterface(indexHint, indexCount);
    // A geometry named "Rock" gives "Rock-VI" and "Rock-II".
    mVertices->SetName(GetName() + "-VI");
    mIndices->SetName(GetName() + "-II");
    // The typed arrays' external flag is their shared marking.
    mVertices->SetShared(positions != nullptr && positions->GetExternal() != 0 &&
                         (normals == nullptr || normals->GetExternal() != 0));
    // Missing indices or positions leave their interface unshared, while missing normals do not
    // count against the vertices.
    mIndices->SetShared(indices != nullptr && indices->GetExternal() != 0);

    if (indexCount > 0 && indices->GetData() != nullptr) {
        if (VertexAccess* access = mIndices->GetIndexAccess(IndexInterface::WRITE, false)) {
            const int32_t count = std::min(indexCount, access->GetQuantity());
            // The interface decides the index width, so the access is asked for it. In 16-bit
            // storage the cast keeps the low half, which makes 65535 the largest index that
            // survives.
            const bool shortIndices = access->GetType() == VertexDeclaration::TYPE_SHORT1;
            for (int32_t i = 0; i < count; ++i) {
                if (shortIndices)
                    *access->Get<uint16_t>(i) = static_cast<uint16_t>(indices->GetData()[i]);
                else
                    *access->Get<uint32_t>(i) = static_cast<uint32_t>(indices->GetData()[i]);
            }
            mIndices->ReleaseIndexAccess(access);
        }
    }
    // Positions and normals take the same path. A source without data, or an element the interface
    // gives no access to, is passed over, and each access obtained is released after writing.
    const auto writeElement = [&](int32_t usage, const Vector3fArray* source) {
        if (source == nullptr || source->GetData() == nullptr)
            return;
        VertexAccess* access = mVertices->GetVertexAccess(VertexInterface::WRITE, usage, 0, false);
        if (access == nullptr)
            return;
        // A normal array shorter than the positions fills only its own length.
        const int32_t count = std::min({vertexCount, source->GetQuantity(), access->GetQuantity()});
        for (int32_t i = 0; i < count; ++i) {
            float* values = access->Get<float>(i);
            values[0] = source->GetData()[i].x;
            values[1] = source->GetData()[i].y;
            values[2] = source->GetData()[i].z;
        }
        mVertices->ReleaseVertexAccess(access);
    };
    writeElement(VertexDeclaration::USAGE_POSITION, positions);
    writeElement(VertexDeclaration::USAGE_NORMAL, normals);

    // The two "current" flags are copied with the transforms, so a source that was out of date
    // gives a copy that is marked out of date as well.
    SetLocal(geometry->GetLocal());
    SetWorld(geometry->GetWorld());
    SetWorldIsCurrent(geometry->IsWorldCurrent());
    SetWorldBoundIsCurrent(geometry->IsWorldBoundCurrent());
    SetForceCull(geometry->GetForceCull());
    SetWorldBound(geometry->GetWorldBound());
    mModelBound = geometry->GetModelBound();
    // The bound is the same object the source geometry holds, so this fit is seen there too.
    if (positions != nullptr)
        mModelBound->ComputeFromData(positions);
}

LockableGeometry::~LockableGeometry() = default;

void LockableGeometry::UpdateMS(bool updateNormals)
{
    UpdateModelBound();
    if (updateNormals)
        UpdateModelNormals();
}

void LockableGeometry::AttachEffect(LockableEffect* effect)
{
    if (effect == nullptr)
        return;
    if (VertexInterface* own = effect->GetVertexData()) {
        // An effect that brings its own vertex data needs a declaration to be compared with, so it
        // is also refused while the geometry has no vertices. An effect without such data skips
        // the test.
        const VertexDeclaration* mine = mVertices ? mVertices->GetDeclaration() : nullptr;
        if (mine == nullptr || !mine->SharesNoElementWith(own->GetDeclaration()))
            return;
    }
    mEffects.Append(Ptr<LockableEffect>(effect));
}

LockableEffect* LockableGeometry::GetEffect(int32_t index) const
{
    // Index -3 gives entry 0; with an empty list even that is past the end and gives null.
    if (index < 0)
        index = 0;
    return index < mEffects.GetQuantity() ? mEffects[index].Get() : nullptr;
}

void LockableGeometry::RemoveAllEffects()
{
    if (mVertices)
        mVertices->ReleaseHardwareBuffer();
    mEffects.SetQuantity(0);
    // The active effect is held by a pointer of its own, so emptying the list alone would leave a
    // removed effect chosen for drawing. With it cleared, the next Bind looks for one again.
    mActiveEffect = nullptr;
}

void LockableGeometry::SetActiveEffect(LockableEffect* effect)
{
    // Null adds a null entry, which is why Bind, CountEffects, Save and the name search test the
    // entries they visit. Setting an effect that is already listed lists it a second time.
    mEffects.Append(Ptr<LockableEffect>(effect));
    mActiveEffect = effect;
}

// The first difference found decides. Index data, vertex contents, vertex counts, bounds and
// transforms play no part; of the vertices only the declaration is compared.
bool LockableGeometry::HasSameRenderState(const LockableGeometry* other) const
{
    if (other == nullptr)
        return false;
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type) {
        // These are the attached states, not the effective ones that UpdateState left in
        // mStateObjects.
        const GlobalState* mine = GetGlobalState(type);
        const GlobalState* theirs = other->GetGlobalState(type);
        // Past this test either both states exist or neither does, so testing mine alone is enough
        // below.
        if ((mine == nullptr) != (theirs == nullptr))
            return false;
        if (mine != nullptr && !mine->IsEqual(theirs))
            return false;
    }
    if (mVertices.Get() == nullptr) {
        if (other->mVertices.Get() != nullptr)
            return false;
    } else {
        if (other->mVertices.Get() == nullptr)
            return false;
        const VertexDeclaration* mine = mVertices->GetDeclaration();
        const VertexDeclaration* theirs = other->mVertices->GetDeclaration();
        if ((mine == nullptr) != (theirs == nullptr))
            return false;
        if (mine != nullptr && !mine->IsEqual(theirs))
            return false;
    }
    // The pointer test comes first so that the same object, or null on both sides, matches without
    // a call to IsEqual.
    const auto sameEffect = [](const LockableEffect* a, const LockableEffect* b) {
        return a == b || (a != nullptr && a->IsEqual(b));
    };
    if (!PairGreedily(mEffects, other->mEffects, sameEffect))
        return false;
    const auto sameLight = [](const Light* a, const Light* b) { return a == b || (a != nullptr && a->IsEqual(b)); };
    if (!PairGreedily(mLights, other->mLights, sameLight))
        return false;
    return GetControllerQuantity() == 0 && other->GetControllerQuantity() == 0;
}

// A missing interface makes the geometry unshared, and effects without vertex data of their own
// are ignored. Register uses the answer to choose the text for its data references.
bool LockableGeometry::IsShared() const
{
    if (!mIndices || !mVertices || !mIndices->IsShared() || !mVertices->IsShared())
        return false;
    for (int32_t i = 0; i < mEffects.GetQuantity(); ++i) {
        const LockableEffect* effect = mEffects[i].Get();
        if (effect != nullptr && effect->GetVertexData() != nullptr && !effect->GetVertexData()->IsShared())
            return false;
    }
    return true;
}

void LockableGeometry::UpdateModelBound()
{
    // FitModelBound has an early return; keeping it in a function of its own means Stop follows
    // Start on either way out.
    GetProfilingNode()->Start("Geometry::UpdateModelBound");
    FitModelBound();
    GetProfilingNode()->Stop("Geometry::UpdateModelBound");
}

void LockableGeometry::FitModelBound()
{
    VertexInterface* vertices = mVertices.Get();
    const int32_t count = vertices != nullptr ? vertices->GetVertexQuantity() : 0;
    if (count > 0) {
        VertexAccess* positions =
            vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_POSITION, 0, true);
        if (positions != nullptr) {
            const int32_t type = positions->GetType();
            // Only float positions of three or more components hold a point.
            if ((type == VertexDeclaration::TYPE_FLOAT3 || type == VertexDeclaration::TYPE_FLOAT4) &&
                positions->GetQuantity() >= count) {
                mModelBound->ComputeFromData(*positions, count);
                // The access is given back before the return here and again when the type or
                // quantity does not suit, so neither path keeps the buffer locked.
                vertices->ReleaseVertexAccess(positions);
                return;
            }
            vertices->ReleaseVertexAccess(positions);
        }
    }
    // Reached when there are no vertices, access is refused, the type is unsuitable or fewer than
    // count elements can be read. The earlier centre and radius are overwritten, not kept.
    mModelBound->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    mModelBound->SetRadius(EMPTY_BOUND_RADIUS);
}

// Does nothing at this level; UpdateMS reaches a subclass's version through the virtual call.
void LockableGeometry::UpdateModelNormals() {}

void LockableGeometry::Bind(Renderer* renderer, SoundRenderer* /*soundRenderer*/)
{
    if (renderer == nullptr) {
        LogError("LockableGeometry::Bind(): pRenderer == NULL");
        return;
    }
    // Remembered so that Unbind can release the buffers through this renderer later.
    mRenderer = RendererHold(renderer);
    // An effect that is already active stays without a support test. Otherwise list order is the
    // preference: with A unsupported and B and C supported, B is taken. If none is supported the
    // active effect stays null and the geometry is still bound below.
    if (!mActiveEffect) {
        for (int32_t i = 0; i < mEffects.GetQuantity(); ++i) {
            if (mEffects[i] && renderer->CheckEffectSupport(mEffects[i].Get())) {
                mActiveEffect = mEffects[i];
                break;
            }
        }
    }
    if (mActiveEffect)
        mActiveEffect->Bind(renderer);
    renderer->Bind(this);
}

void LockableGeometry::Unbind()
{
    // Forgetting the choice makes the next Bind search the list again, perhaps for a renderer that
    // supports a different effect. The effect itself stays in mEffects.
    if (mActiveEffect) {
        mActiveEffect->Unbind();
        mActiveEffect = nullptr;
    }
    // The renderer that made the buffers releases them, whichever renderer is
    // current by now; once it is gone there is nothing left to ask.
    Renderer* renderer = mRenderer.ForRelease();
    if (renderer == nullptr)
        return;
    // Both hardware buffers go before the renderer forgets the interfaces, so
    // it never reports an unlisted interface that still holds one. A loaded
    // geometry may lack either interface: the renderer is not asked about it.
    if (mIndices)
        mIndices->ReleaseHardwareBuffer();
    if (mVertices)
        mVertices->ReleaseHardwareBuffer();
    if (mIndices)
        renderer->ReleaseIndexInterface(mIndices.Get());
    if (mVertices)
        renderer->ReleaseVertexInterface(mVertices.Get());
}

// Rewrites the existing world bound from the model bound, so the world transform has to be up to
// date before this runs.
void LockableGeometry::UpdateWorldBound() { mModelBound->TransformBy(GetWorld(), *GetWorldBound()); }

void LockableGeometry::UpdateState(GlobalStateStack* stacks, LightStack* lights)
{
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type) {
        // mStates holds the counted reference and mStateObjects repeats it as a raw pointer for
        // drawing. Both must be set together, or a raw pointer could outlast its state.
        mStates[type] = stacks != nullptr ? stacks[type].GetTop() : nullptr;
        mStateObjects[type] = mStates[type].Get();
    }
    // Without a light stack the list is emptied, so no lights of an earlier update remain.
    if (lights != nullptr)
        CopyLights(*lights, mLights);
    else
        mLights.SetQuantity(0);
}

void LockableGeometry::Draw(Renderer* renderer, bool /*noCull*/)
{
    if (renderer != nullptr)
        renderer->DrawGeometry(this);
}

// Adds no results; a subclass that can be picked has to override it.
void LockableGeometry::DoPick(const Ray3f& /*ray*/, PickArray& /*results*/) {}

void LockableGeometry::SetModelBound(BoundingVolume* bound)
{
    // Only the pointer changes; the world bound follows at the next UpdateWorldBound.
    if (bound != nullptr)
        mModelBound = bound;
}

int32_t LockableGeometry::GetHardwareIndexSize() const
{
    // 65536 vertices need indices up to 65535 and get 2 bytes; 65537 vertices get 4. The capacity
    // is tested, not the number in use, so the width holds while that number varies. Without
    // vertices the answer is 2.
    return mVertices && mVertices->GetMaxVertexQuantity() > MAX_SHORT_INDEX_VERTICES ? 4 : 2;
}

GlobalState* LockableGeometry::GetState(int32_t type) const
{
    return type >= 0 && type < GlobalState::MAX_STATE_TYPE ? mStateObjects[type] : nullptr;
}

Object* LockableGeometry::GetObjectByName(const String& name)
{
    // The search goes from the spatial part to the model bound and then the effects in list order,
    // and stops at the first hit.
    Object* found = Spatial::GetObjectByName(name);
    if (found == nullptr)
        found = mModelBound->GetObjectByName(name);
    for (int32_t i = 0; found == nullptr && i < mEffects.GetQuantity(); ++i) {
        if (mEffects[i])
            found = mEffects[i]->GetObjectByName(name);
    }
    return found;
}

void LockableGeometry::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Spatial::GetAllObjectsByName(name, objects);
    mModelBound->GetAllObjectsByName(name, objects);
}

bool LockableGeometry::HasActiveEffectReference(const Stream& stream)
{
    const StreamVersion& version = stream.GetVersion();
    // Version 1.8 has the reference; 1.9 and 2.0 do not. Load, Register, Save and GetDiskUsed all
    // ask here, which keeps them in step.
    return version.GetMajor() == 1 && version.GetMinor() < 9;
}

// Counts the non-null entries, the same ones Save writes, so that the stored count and GetDiskUsed
// agree with the record.
int32_t LockableGeometry::CountEffects() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < mEffects.GetQuantity(); ++i) {
        if (mEffects[i])
            ++count;
    }
    return count;
}

void LockableGeometry::Load(Stream& stream, StreamLink& link)
{
    Spatial::Load(stream, link);
    // Cleared before the early return, so that Link does not act on numbers left by an earlier
    // load.
    mEffectsToLink = 0;
    mActiveEffectToLink = false;
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    // Indices, vertices and model bound, in the order Link asks for them.
    for (int32_t i = 0; i < 3; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    if (HasActiveEffectReference(stream)) {
        stream.Read4(id);
        link.Add(id);
        mActiveEffectToLink = true;
    }
    int32_t effects = 0;
    if (!stream.ReadCount(effects, 4, "LockableGeometry effect"))
        return;
    for (int32_t i = 0; i < effects; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    // Set only once the ids are queued, so after a failed count Link asks for no effects.
    mEffectsToLink = effects;
}

// The LinkNext calls must match the Add calls of Load in number and order; one too few or too many
// would shift the references that come after.
void LockableGeometry::Link(Stream& stream, StreamLink& link)
{
    Spatial::Link(stream, link);
    link.LinkNext(stream, mIndices);
    link.LinkNext(stream, mVertices);
    // Goes through a local pointer so that a null reference leaves the present model bound in
    // place.
    Ptr<BoundingVolume> bound;
    link.LinkNext(stream, bound);
    if (bound)
        mModelBound = bound;
    if (mActiveEffectToLink)
        link.LinkNext(stream, mActiveEffect);
    for (int32_t i = 0; i < mEffectsToLink; ++i) {
        Ptr<LockableEffect> effect;
        link.LinkNext(stream, effect);
        // A reference that yields null has still had its turn in the queue, but it is not listed.
        if (effect)
            mEffects.Append(effect);
    }
    mEffectsToLink = 0;
    mActiveEffectToLink = false;
}

bool LockableGeometry::Register(Stream& stream, Object* owner, const char* referenceText)
{
    // When the base answers false, the references of this geometry are not registered either.
    if (!Spatial::Register(stream, owner, referenceText))
        return false;
    // A shared geometry's data belongs to whoever shares it: it is referred
    // to by the geometry's name instead of being saved here.
    const char* dataText = owner != nullptr && IsShared() && !GetName().IsEmpty() ? GetName().GetText() : referenceText;
    // Without an owner, when unshared or when unnamed, dataText is simply referenceText. The
    // effects below use referenceText in either case.
    stream.RegisterReference(mIndices.Get(), this, dataText);
    stream.RegisterReference(mVertices.Get(), this, dataText);
    stream.RegisterReference(mModelBound.Get(), this, dataText);
    if (HasActiveEffectReference(stream))
        stream.RegisterReference(mActiveEffect.Get(), this, referenceText);
    for (int32_t i = 0; i < mEffects.GetQuantity(); ++i)
        stream.RegisterReference(mEffects[i].Get(), this, referenceText);
    return true;
}

void LockableGeometry::Save(Stream& stream)
{
    Spatial::Save(stream);
    // These three are written even when null, because Load reads three ids without asking.
    stream.WritePointer(mIndices.Get());
    stream.WritePointer(mVertices.Get());
    stream.WritePointer(mModelBound.Get());
    if (HasActiveEffectReference(stream))
        stream.WritePointer(mActiveEffect.Get());
    // The count says how many references follow, so null entries are left out of both.
    stream.Write4(CountEffects());
    for (int32_t i = 0; i < mEffects.GetQuantity(); ++i) {
        if (mEffects[i])
            stream.WritePointer(mEffects[i].Get());
    }
}

int32_t LockableGeometry::GetMemoryUsed() const
{
    // Adds this class's own fields and 4 bytes per array entry; the objects behind the pointers
    // are not included.
    return Spatial::GetMemoryUsed() + static_cast<int32_t>(sizeof(LockableGeometry) - sizeof(Spatial)) +
           4 * (mEffects.GetQuantity() + mLights.GetQuantity());
}

int32_t LockableGeometry::GetDiskUsed(const Stream& stream) const
{
    // The 16 bytes are three references and the effect count at 4 bytes each. Two effects make 24
    // bytes after the spatial part, or 28 in version 1.8.
    return Spatial::GetDiskUsed(stream) + 16 + 4 * CountEffects() + (HasActiveEffectReference(stream) ? 4 : 0);
}

} // namespace Ro3
