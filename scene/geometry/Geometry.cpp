/*
 * Holds the vertex, normal and index arrays of a plain mesh with its model bound, and supplies the
 * parts of scene updating and streaming that concern them. Vertices feed the model bound, which
 * UpdateWorldBound carries into world space; UpdateState records the render states and lights in
 * force. mModelBound is used without null checks, so it must never be null: the constructor
 * creates one, and SetModelBound and Link ignore a null replacement. Load, Link and Save have to
 * agree on one order of references.
 */
#include "scene/geometry/Geometry.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/SphereBV.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Geometry, "Ro3.Geometry", Spatial);

Geometry::Geometry() : mModelBound(new SphereBV()), mPrimitiveType(PRIMITIVE_TRIANGLES), mLights(8, 8) {}

// Delegating to the default constructor creates the bound before UpdateModelBound fits it to the
// vertices.
Geometry::Geometry(Vector3fArray* vertices) : Geometry()
{
    mVertices = vertices;
    UpdateModelBound();
}

Geometry::~Geometry() = default;

void Geometry::UpdateMS(bool updateNormals)
{
    UpdateModelBound();
    if (updateNormals)
        UpdateModelNormals();
}

void Geometry::UpdateModelBound()
{
    GetProfilingNode()->Start("Geometry::UpdateModelBound");
    FitModelBound();
    GetProfilingNode()->Stop("Geometry::UpdateModelBound");
}

void Geometry::FitModelBound()
{
    // Without vertices the bound keeps its previous extent.
    if (mVertices)
        mModelBound->ComputeFromData(mVertices.Get());
}

// Does nothing at this level, so mNormals keeps its values and UpdateMS(true) on a plain Geometry
// refits only the bound.
void Geometry::UpdateModelNormals() {}

int32_t Geometry::GetIndicesPerPrimitive() const
{
    switch (mPrimitiveType) {
    case PRIMITIVE_TRIANGLES:
        return 3;
    case PRIMITIVE_LINES:
        return 2;
    // Any other primitive type counts one index each, so every index count passes the
    // whole-primitive test in HasValidData.
    default:
        return 1;
    }
}

bool Geometry::HasValidData(const char* operation) const
{
    const char* name = GetName().GetText();
    const int32_t vertexCount = mVertices ? mVertices->GetQuantity() : 0;
    // An array with zero vertices passes even with null data, but a missing array fails.
    if (!mVertices || (vertexCount > 0 && mVertices->GetData() == nullptr)) {
        LogError("%s: '%s' has no vertex array", operation, name);
        return false;
    }
    // Normals are optional, but when present there must be one for each vertex.
    if (mNormals && (mNormals->GetQuantity() != vertexCount || (vertexCount > 0 && mNormals->GetData() == nullptr))) {
        LogError("%s: '%s' has %d normals for %d vertices", operation, name, mNormals->GetQuantity(), vertexCount);
        return false;
    }
    if (!mIndices)
        return true;
    const int32_t indexCount = mIndices->GetQuantity();
    // For triangles, 7 indices leave a remainder of 1 and fail, while 6 pass.
    if (indexCount % GetIndicesPerPrimitive() != 0) {
        LogError("%s: '%s' has %d indices, not a whole number of primitives", operation, name, indexCount);
        return false;
    }
    const int32_t* indices = mIndices->GetData();
    if (indexCount > 0 && indices == nullptr) {
        LogError("%s: '%s' has no index data", operation, name);
        return false;
    }
    // With 8 vertices the valid indices are 0 to 7. The first one outside ends the check, so one
    // message is logged per call.
    for (int32_t i = 0; i < indexCount; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            LogError("%s: '%s' index %d is %d, outside the %d vertices", operation, name, i, indices[i], vertexCount);
            return false;
        }
    }
    return true;
}

void Geometry::UpdateWorldBound() { mModelBound->TransformBy(GetWorld(), *GetWorldBound()); }

void Geometry::UpdateState(GlobalStateStack* stacks, LightStack* lights)
{
    // Each slot is overwritten, so nothing from an earlier update survives. Null stacks clear all
    // the states; otherwise the caller must pass one stack for every state type.
    for (int32_t type = 0; type < GlobalState::MAX_STATE_TYPE; ++type)
        mStates[type] = stacks != nullptr ? stacks[type].GetTop() : nullptr;
    if (lights != nullptr)
        CopyLights(*lights, mLights);
    else
        mLights.SetQuantity(0);
}

void Geometry::Draw(Renderer* /*renderer*/, bool /*noCull*/) {}

void Geometry::DoPick(const Ray3f& /*ray*/, PickArray& /*results*/) {}

void Geometry::SetModelBound(BoundingVolume* bound)
{
    if (bound != nullptr)
        mModelBound = bound;
}

GlobalState* Geometry::GetState(int32_t type) const
{
    return type >= 0 && type < GlobalState::MAX_STATE_TYPE ? mStates[type].Get() : nullptr;
}

Object* Geometry::GetObjectByName(const String& name)
{
    // The first match wins, searched in the order base, vertices, normals, bound.
    Object* found = Spatial::GetObjectByName(name);
    if (found == nullptr && mVertices)
        found = mVertices->GetObjectByName(name);
    if (found == nullptr && mNormals)
        found = mNormals->GetObjectByName(name);
    if (found == nullptr)
        found = mModelBound->GetObjectByName(name);
    return found;
}

void Geometry::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    Spatial::GetAllObjectsByName(name, objects);
    if (mVertices)
        mVertices->GetAllObjectsByName(name, objects);
    if (mNormals)
        mNormals->GetAllObjectsByName(name, objects);
    mModelBound->GetAllObjectsByName(name, objects);
}

void Geometry::Load(Stream& stream, StreamLink& link)
{
    Spatial::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    uint32_t id = 0;
    // Four references, in the order Save writes them: vertices, normals, bound, indices. Changing
    // the count or order breaks the match with Link.
    for (int32_t i = 0; i < 4; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    LogError("WARNING: loaded Ro3::Geometry '%s', please export as lockable", GetName().GetText());
}

void Geometry::Link(Stream& stream, StreamLink& link)
{
    Spatial::Link(stream, link);
    link.LinkNext(stream, mVertices);
    link.LinkNext(stream, mNormals);
    // Linked through a local pointer, so a record without a bound leaves the constructor's sphere
    // in place. The reference is consumed either way, which keeps the index array's link in step.
    Ptr<BoundingVolume> bound;
    link.LinkNext(stream, bound);
    if (bound)
        mModelBound = bound;
    link.LinkNext(stream, mIndices);
}

bool Geometry::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Spatial::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mVertices.Get(), this, referenceText);
    stream.RegisterReference(mNormals.Get(), this, referenceText);
    stream.RegisterReference(mModelBound.Get(), this, referenceText);
    stream.RegisterReference(mIndices.Get(), this, referenceText);
    return true;
}

void Geometry::Save(Stream& stream)
{
    Spatial::Save(stream);
    stream.WritePointer(mVertices.Get());
    stream.WritePointer(mNormals.Get());
    stream.WritePointer(mModelBound.Get());
    stream.WritePointer(mIndices.Get());
}

int32_t Geometry::GetMemoryUsed() const
{
    // The size difference counts just the members this class adds, as the base has counted its
    // own; each light entry adds 4 more. The contents of the arrays are not included.
    return Spatial::GetMemoryUsed() + static_cast<int32_t>(sizeof(Geometry) - sizeof(Spatial)) +
           4 * mLights.GetQuantity();
}

// The 16 bytes are the four 4-byte references of the record.
int32_t Geometry::GetDiskUsed(const Stream& stream) const { return Spatial::GetDiskUsed(stream) + 16; }

} // namespace Ro3
