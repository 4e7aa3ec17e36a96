/*
 * Copies bytes out of a borrowed block and moves a read position that Read and Seek share and keep
 * within the block.
 */
#include "media/video/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

// A null block or a negative length becomes length 0, so the first Read reports the end.
MemoryStream::MemoryStream(const uint8_t* data, int64_t length)
    : mData(data), mLength(data != nullptr && length > 0 ? length : 0), mPosition(0)
{
}

int32_t MemoryStream::Read(uint8_t* buffer, int64_t count, int64_t& read)
{
    read = 0;
    // Tested before the count, so even an empty read reports the end there.
    if (mPosition >= mLength)
        return kEndOfStream;
    if (buffer == nullptr || count <= 0)
        return kOk;
    read = std::min(count, mLength - mPosition);
    std::memcpy(buffer, mData + mPosition, static_cast<size_t>(read));
    mPosition += read;
    return kOk;
}

int32_t MemoryStream::Seek(int64_t offset, int32_t origin, int64_t* newPosition)
{
    int64_t base = 0;
    switch (origin) {
    case SEEK_FROM_START:
        base = 0;
        break;
    case SEEK_FROM_CURRENT:
        base = mPosition;
        break;
    case SEEK_FROM_END:
        base = mLength;
        break;
    default:
        return kInvalidFunction;
    }
    // Offsets come from demuxers reading outside files: keep the sum from
    // overflowing and the position inside the block.
    int64_t target;
    // Only the upper side needs a check: base is never negative, so adding a negative offset
    // cannot overflow.
    if (offset > 0 && base > INT64_MAX - offset)
        target = mLength;
    else
        target = base + offset;
    mPosition = std::clamp<int64_t>(target, 0, mLength);
    if (newPosition != nullptr)
        *newPosition = mPosition;
    return kOk;
}

} // namespace Ro3
