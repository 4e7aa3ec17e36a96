/*
 * Copies a video file's bytes and opens a memory stream over the copy for players to read.
 */
#include "media/video/DShowVideoResource.h"

#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DShowVideoResource, "Ro3.DShowVideoResource", VideoResourceBase);

DShowVideoResource::DShowVideoResource(const uint8_t* bytes, int64_t length) { SetUp(bytes, length); }

DShowVideoResource::~DShowVideoResource() = default;

bool DShowVideoResource::SetUp(const uint8_t* bytes, int64_t length)
{
    if (bytes == nullptr || length <= 0) {
        LogError("Video Memory Buffer is NULL");
        return false;
    }
    if (mStream) {
        LogError("Stream and reader already initialized");
        return false;
    }
    // The copy comes first, since the stream is given its address; the check above keeps a second
    // call from replacing the bytes under it.
    mBytes.assign(bytes, bytes + length);
    mStream = std::make_unique<MemoryStream>(mBytes.data(), GetLength());
    return true;
}

} // namespace Ro3
