/*
 * Keeps a rectangle and a reference to its source definition, and streams the rectangle alone. A
 * definition made by the stream factory therefore needs SetSource after loading before it has a
 * source.
 */
#include "render/images/SlicedImageDefinition.h"

#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SlicedImageDefinition, "Ro3.SlicedImageDefinition", StaticImageDefinition);
RO3_REGISTER_FACTORY(SlicedImageDefinition);

SlicedImageDefinition::SlicedImageDefinition() : mX(0), mY(0), mWidth(0), mHeight(0) {}

SlicedImageDefinition::SlicedImageDefinition(int32_t x, int32_t y, int32_t width, int32_t height,
                                             ImageDefinition* source)
    : mX(x), mY(y), mWidth(width), mHeight(height), mSource(source)
{
}

SlicedImageDefinition::~SlicedImageDefinition() = default;

void SlicedImageDefinition::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // The order must match Save, since the record has no field tags.
    stream.Read4(mX);
    stream.Read4(mY);
    stream.Read4(mWidth);
    stream.Read4(mHeight);
}

void SlicedImageDefinition::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mX);
    stream.Write4(mY);
    stream.Write4(mWidth);
    stream.Write4(mHeight);
}

int32_t SlicedImageDefinition::GetMemoryUsed() const
{
    // The difference of the two sizes covers the source pointer as well as the rectangle, but not
    // the source object itself.
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(SlicedImageDefinition) - sizeof(SceneObject));
}

// Four int32 fields of 4 bytes each.
int32_t SlicedImageDefinition::GetDiskUsed(const Stream& stream) const { return SceneObject::GetDiskUsed(stream) + 16; }

} // namespace Ro3
