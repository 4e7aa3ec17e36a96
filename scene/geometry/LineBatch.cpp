/*
 * Sets up a line geometry whose buffers are made once at a fixed capacity. Each index slot holds
 * its own number, so points are taken in the order of their positions, and segments, strip or loop
 * differ only in the primitive type. Load derives that type from the stored line mode.
 */
#include "scene/geometry/LineBatch.h"

#include "core/objects/Stream.h"
#include "render/states/ColorState.h"
#include "scene/geometry/IndexValues.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LineBatch, "Ro3.LineBatch", LockableGeometry);
RO3_REGISTER_FACTORY(LineBatch);

namespace {

// The indices are written once here, so a line's shape is changed through the positions alone.
IndexInterface* MakeIndices()
{
    auto* indices = new IndexInterface(IndexBuffer::HINT_DYNAMIC_READ_WRITE, LineBatch::CAPACITY);
    if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, false)) {
        for (int32_t i = 0; i < LineBatch::CAPACITY && i < access->GetQuantity(); ++i)
            WriteIndexValue(*access, i, static_cast<uint32_t>(i));
        indices->ReleaseIndexAccess(access);
    }
    return indices;
}

VertexInterface* MakePositions()
{
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0,
                            VertexDeclaration::HINT_STREAMING);
    return new VertexInterface(declaration.Get(), LineBatch::CAPACITY);
}

} // namespace

LineBatch::LineBatch()
    : LockableGeometry(MakeIndices(), MakePositions()), mLineMode(MODE_SEGMENTS), mCapacity(CAPACITY), mUsedCount(0)
{
    SetPrimitiveType(PRIMITIVE_LINES);
    SetGlobalState(new ColorState(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), true));
}

LineBatch::~LineBatch() = default;

void LineBatch::Load(Stream& stream, StreamLink& link)
{
    LockableGeometry::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The order must match Save. The capacity is not part of this record and keeps the
    // constructor's value.
    stream.Read4(mUsedCount);
    stream.Read4(mLineMode);
    switch (mLineMode) {
    case MODE_SEGMENTS:
        SetPrimitiveType(PRIMITIVE_LINES);
        break;
    case MODE_STRIP:
        SetPrimitiveType(PRIMITIVE_LINE_STRIP);
        break;
    case MODE_LOOP:
        SetPrimitiveType(PRIMITIVE_LINE_LOOP);
        break;
    // An unknown mode is kept as read, while the primitive type stays as it was.
    default:
        break;
    }
}

void LineBatch::Save(Stream& stream)
{
    LockableGeometry::Save(stream);
    stream.Write4(mUsedCount);
    stream.Write4(mLineMode);
}

int32_t LineBatch::GetMemoryUsed() const
{
    return LockableGeometry::GetMemoryUsed() + static_cast<int32_t>(sizeof(LineBatch) - sizeof(LockableGeometry));
}

// The 8 bytes are the used count and the line mode, 4 each.
int32_t LineBatch::GetDiskUsed(const Stream& stream) const { return LockableGeometry::GetDiskUsed(stream) + 8; }

} // namespace Ro3
