/*
 * Stores a position in an object that can be saved to and loaded from a stream. Load and Save
 * handle x, y and z in the same order after the base object's part, and the size methods add the
 * same record length to the base's figure.
 */
#include "scene/billboards/Locator.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Locator, "Ro3.Locator", Object);
RO3_REGISTER_FACTORY(Locator);

Locator::Locator() : mPosition(0, 0, 0) {}

Locator::~Locator() = default;

void Locator::Load(Stream& stream, StreamLink& link)
{
    Object::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Read into a local first, so that a failed or non-finite read leaves the stored position
    // unchanged.
    Vector3f position(0, 0, 0);
    stream.Read4(position.x);
    stream.Read4(position.y);
    stream.Read4(position.z);
    if (stream.HasLoadFailed())
        return;
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        LogError("Locator::Load: the position of '%s' is not finite", GetName().GetText());
        stream.FailLoad();
        return;
    }
    mPosition = position;
}

void Locator::Save(Stream& stream)
{
    Object::Save(stream);
    stream.Write4(mPosition.x);
    stream.Write4(mPosition.y);
    stream.Write4(mPosition.z);
}

int32_t Locator::GetMemoryUsed() const { return Object::GetMemoryUsed() + RECORD_BYTES; }

int32_t Locator::GetDiskUsed(const Stream& stream) const { return Object::GetDiskUsed(stream) + RECORD_BYTES; }

} // namespace Ro3
