/*
 * Keeps one decal's arrays together with the number of vertices and indices in use, which may be
 * smaller than the arrays. The sizing constructor allocates the room, the quantity setters clamp
 * what the owner asks for, and UpdateModelBound and HasCopyableData look only at the part in use.
 * In streaming, Load queues two array references that Link resolves in the same order, after which
 * the counts are set from the array sizes.
 */
#include "scene/generated/Decal.h"

#include "core/objects/Stream.h"
#include "scene/BoundingVolume.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Decal, "Ro3.Decal", Geometry);
RO3_REGISTER_FACTORY(Decal);

namespace {

// An array with room for capacity elements, value-initialised.
template <class A> A* ArrayOfRoom(int32_t capacity)
{
    using Element = std::remove_pointer_t<decltype(std::declval<A&>().GetData())>;
    // A negative capacity becomes an empty array, not a huge allocation after the cast to size_t.
    capacity = std::max(capacity, 0);
    // Saved with its owner, not named as an outside reference.
    return new A(capacity, new Element[static_cast<size_t>(capacity)](), 0);
}

template <class A> int32_t QuantityOf(const A* array) { return array != nullptr ? array->GetQuantity() : 0; }

} // namespace

Decal::Decal()
    : CreationIndex(0), Open(false), Culled(false), Changed(false), NeedsUpload(true), mVertexQuantity(0),
      mIndexQuantity(0)
{
    SetPrimitiveType(PRIMITIVE_TRIANGLES);
}

Decal::Decal(int32_t vertexCapacity, int32_t triangleCapacity, bool withNormals, bool withColors) : Decal()
{
    SetVertices(ArrayOfRoom<Vector3fArray>(vertexCapacity));
    SetIndices(ArrayOfRoom<IntArray>(3 * std::max(triangleCapacity, 0)));
    mTextureCoordinates = ArrayOfRoom<Vector2fArray>(vertexCapacity);
    if (withNormals)
        SetNormals(ArrayOfRoom<Vector3fArray>(vertexCapacity));
    if (withColors)
        mColors = ArrayOfRoom<ColorRGBAArray>(vertexCapacity);
}

Decal::~Decal() = default;

// The limit is the shortest array present, so each one has an entry for every vertex in use: 100
// vertices with 80 colours turn a request for 90 into 80. Without vertices the result is 0.
void Decal::SetVertexQuantity(int32_t quantity)
{
    int32_t room = QuantityOf(GetVertices());
    if (GetNormals() != nullptr)
        room = std::min(room, GetNormals()->GetQuantity());
    if (mTextureCoordinates)
        room = std::min(room, mTextureCoordinates->GetQuantity());
    if (mColors)
        room = std::min(room, mColors->GetQuantity());
    mVertexQuantity = std::clamp(quantity, 0, room);
}

void Decal::SetIndexQuantity(int32_t quantity) { mIndexQuantity = std::clamp(quantity, 0, QuantityOf(GetIndices())); }

void Decal::UpdateModelBound()
{
    if (GetVertices() != nullptr && GetModelBound() != nullptr)
        GetModelBound()->ComputeFromData(GetVertices()->GetData(), mVertexQuantity);
}

// The setters clamp counts but don't look at index values, and lowering the vertex count can
// strand indices already written. This scan catches both: with 4 vertices in use, an index of 4
// fails.
bool Decal::HasCopyableData() const
{
    const int32_t count = mVertexQuantity;
    if (GetVertices() == nullptr || GetIndices() == nullptr || GetVertices()->GetQuantity() < count ||
        GetIndices()->GetQuantity() < mIndexQuantity)
        return false;
    if ((GetNormals() != nullptr && GetNormals()->GetQuantity() < count) ||
        (mTextureCoordinates && mTextureCoordinates->GetQuantity() < count) ||
        (mColors && mColors->GetQuantity() < count))
        return false;
    const int32_t* indices = GetIndices()->GetData();
    for (int32_t i = 0; i < mIndexQuantity; ++i) {
        if (indices[i] < 0 || indices[i] >= count)
            return false;
    }
    return true;
}

void Decal::Load(Stream& stream, StreamLink& link)
{
    Geometry::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(CreationIndex);
    stream.ReadBool(Open);
    stream.ReadBool(Changed);
    stream.ReadBool(NeedsUpload);
    uint32_t id = 0;
    // The ids are queued in the order Save writes them, texture coordinates and then colours; Link
    // must take them in that order.
    for (int32_t i = 0; i < 2; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
}

void Decal::Link(Stream& stream, StreamLink& link)
{
    Geometry::Link(stream, link);
    link.LinkNext(stream, mTextureCoordinates);
    link.LinkNext(stream, mColors);
    mVertexQuantity = 0;
    // This has to wait for the links above, since the arrays limit the count. A file with 100
    // vertices but 60 colours ends with 60 in use, and HasCopyableData then refuses any index of
    // 60 or more.
    SetVertexQuantity(QuantityOf(GetVertices()));
    mIndexQuantity = QuantityOf(GetIndices());
}

bool Decal::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!Geometry::Register(stream, owner, referenceText))
        return false;
    // Reached only when the geometry part returns true; otherwise neither array is registered from
    // here.
    stream.RegisterReference(mTextureCoordinates.Get(), this, referenceText);
    stream.RegisterReference(mColors.Get(), this, referenceText);
    return true;
}

void Decal::Save(Stream& stream)
{
    Geometry::Save(stream);
    stream.Write4(CreationIndex);
    stream.WriteBool(Open);
    stream.WriteBool(Changed);
    stream.WriteBool(NeedsUpload);
    stream.WritePointer(mTextureCoordinates.Get());
    stream.WritePointer(mColors.Get());
}

int32_t Decal::GetMemoryUsed() const { return Geometry::GetMemoryUsed() + 16; }

// 4 bytes for CreationIndex, 1 for each of three flags and 4 for each of two references make 15.
int32_t Decal::GetDiskUsed(const Stream& stream) const { return Geometry::GetDiskUsed(stream) + 15; }

} // namespace Ro3
