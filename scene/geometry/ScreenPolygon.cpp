/*
 * Streams a triangle mesh whose record carries none of the mesh arrays: every stream method calls
 * SceneObject directly and steps over TriMesh and Geometry. Load, Save and GetDiskUsed must agree
 * on the layout that follows, so a change to one needs the same change in the other two.
 */
#include "scene/geometry/ScreenPolygon.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ScreenPolygon, "Ro3.ScreenPolygon", TriMesh);
RO3_REGISTER_FACTORY(ScreenPolygon);

ScreenPolygon::ScreenPolygon() : mFlag(false) {}

ScreenPolygon::~ScreenPolygon() = default;

void ScreenPolygon::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    // Emptied before the early returns, so a failed load does not leave earlier positions behind.
    mScreenVertices.clear();
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t count = 0;
    if (!stream.ReadCount(count, 8, "ScreenPolygon screen vertex"))
        return;
    mScreenVertices.resize(static_cast<size_t>(count));
    for (Vector2f& vertex : mScreenVertices) {
        stream.Read4(vertex.x);
        stream.Read4(vertex.y);
    }
    stream.ReadBool(mFlag);
}

void ScreenPolygon::Link(Stream& stream, StreamLink& link) { SceneObject::Link(stream, link); }

bool ScreenPolygon::Register(Stream& stream, Object* owner, const char* referenceText)
{
    return SceneObject::Register(stream, owner, referenceText);
}

void ScreenPolygon::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(static_cast<int32_t>(mScreenVertices.size()));
    for (const Vector2f& vertex : mScreenVertices) {
        stream.Write4(vertex.x);
        stream.Write4(vertex.y);
    }
    stream.WriteBool(mFlag);
}

int32_t ScreenPolygon::GetMemoryUsed() const
{
    return TriMesh::GetMemoryUsed() + static_cast<int32_t>(sizeof(ScreenPolygon) - sizeof(TriMesh)) +
           static_cast<int32_t>(mScreenVertices.size() * sizeof(Vector2f));
}

int32_t ScreenPolygon::GetDiskUsed(const Stream& stream) const
{
    // Four bytes of count, eight per position and one for the flag: 4 positions give 4 + 32 + 1 =
    // 37 bytes on top of the scene-object part.
    return SceneObject::GetDiskUsed(stream) + 4 + 8 * static_cast<int32_t>(mScreenVertices.size()) + 1;
}

} // namespace Ro3
