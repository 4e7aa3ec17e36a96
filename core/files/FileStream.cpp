/*
 * Keeps a block of bytes, taken over from the file loader or copied from the caller, and hands out
 * copies from a movable position. Both constructors leave null data and size 0 on failure, so Seek
 * then refuses every position. Read does not advance; the caller steps forward with Seek.
 */
#include "core/files/FileStream.h"

#include "core/files/FileIO.h"

#include <cstring>
#include <new>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FileStream, "Ro3.FileStream", Object);

FileStream::FileStream(const String& path, FileIO& fileAccess)
    : mPosition(0), mData(nullptr), mSize(0), mFileName(path)
{
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (fileAccess.Load(path, buffer, size) && buffer != nullptr && size >= 0) {
        mData = buffer;
        mSize = size;
    } else {
        // A refused load may still have left a buffer here; delete[] accepts null.
        delete[] buffer;
    }
}

FileStream::FileStream(const String& name, const uint8_t* bytes, int32_t size)
    : mPosition(0), mData(nullptr), mSize(0), mFileName(name)
{
    if (bytes == nullptr || size <= 0)
        return;
    mData = new (std::nothrow) uint8_t[size];
    if (mData == nullptr)
        return;
    std::memcpy(mData, bytes, static_cast<size_t>(size));
    mSize = size;
}

FileStream::~FileStream()
{
    delete[] mData;
}

bool FileStream::Seek(uint32_t position)
{
    if (position >= static_cast<uint32_t>(mSize))
        return false;
    mPosition = position;
    return true;
}

bool FileStream::Read(int32_t length, uint8_t*& buffer) const
{
    buffer = nullptr;
    // Summed in 64 bits so it cannot wrap: with size 10 and position 8, length 2 passes and 3
    // fails.
    if (length < 0 || static_cast<int64_t>(mPosition) + length > mSize)
        return false;
    uint8_t* bytes = new (std::nothrow) uint8_t[length > 0 ? length : 1];
    if (bytes == nullptr)
        return false;
    if (length > 0)
        std::memcpy(bytes, mData + mPosition, static_cast<size_t>(length));
    buffer = bytes;
    return true;
}

} // namespace Ro3
