/*
 * Moves values between the caller's memory and one bounded byte buffer. Scalars, byte runs and
 * numeric arrays funnel into ReadElements or WriteElements, which check the range, choose a copy
 * routine by element size and advance the shared position; bool arrays and string bodies do their
 * own check and advance. BeginLoad or BeginSave has to come first, since a stream without a buffer
 * has end 0 and any non-empty transfer overruns. The overrun mark stays set until ResetBuffer, so
 * a caller can run a whole batch and test it once.
 */
#include "core/streams/StreamBuffer.h"

#include "core/containers/BufferCopy.h"
#include "core/system/Log.h"

#include <bit>
#include <cstring>
#include <new>

namespace Ro3 {

StreamBuffer::StreamBuffer() : mBuffer(nullptr), mSaveBuffer(nullptr), mPosition(0), mEnd(0), mOverrun(false) {}

StreamBuffer::~StreamBuffer()
{
    // mBuffer is not deleted: it is either this same pointer or the caller's bytes.
    delete[] mSaveBuffer;
}

void StreamBuffer::BeginLoad(const uint8_t* bytes, int32_t size)
{
    // Resetting before the argument check means rejected input leaves an empty stream, not the
    // previous one.
    ResetBuffer();
    if (bytes == nullptr || size <= 0)
        return;
    mBuffer = bytes;
    mEnd = size;
}

bool StreamBuffer::BeginSave(int32_t size)
{
    ResetBuffer();
    if (size < 0)
        return false;
    // Size 0 still allocates one byte, so the pointer is non-null and IsSaving() holds, while end
    // 0 makes the first written byte an overrun.
    uint8_t* buffer = new (std::nothrow) uint8_t[size > 0 ? size : 1]();
    if (buffer == nullptr) {
        LogError("Stream::BeginSave: cannot allocate %d bytes", size);
        return false;
    }
    mSaveBuffer = buffer;
    mBuffer = buffer;
    mEnd = size;
    return true;
}

uint8_t* StreamBuffer::TakeSavedBuffer(int32_t& size)
{
    uint8_t* buffer = mSaveBuffer;
    // The size is the one given to BeginSave, not the position: after BeginSave(100) and 40 bytes
    // written, it is 100 and the last 60 bytes are zero.
    size = buffer != nullptr ? mEnd : 0;
    // Must be cleared before ResetBuffer, which would otherwise delete the buffer being returned.
    mSaveBuffer = nullptr;
    ResetBuffer();
    return buffer;
}

void StreamBuffer::ResetBuffer()
{
    delete[] mSaveBuffer;
    mSaveBuffer = nullptr;
    mBuffer = nullptr;
    mPosition = 0;
    mEnd = 0;
    mOverrun = false;
}

bool StreamBuffer::SetPosition(int32_t position)
{
    // A position equal to the end is valid and means nothing remains. A refused position changes
    // nothing and does not mark an overrun.
    if (position < 0 || position > mEnd)
        return false;
    mPosition = position;
    return true;
}

void StreamBuffer::MarkOverrun(int64_t count, const char* operation)
{
    if (!mOverrun)
        LogError("Stream::%s: %lld bytes at position %d run past the end (%d)", operation,
                 static_cast<long long>(count), mPosition, mEnd);
    mOverrun = true;
}

bool StreamBuffer::CanRead(int64_t count, const char* operation)
{
    // At position 90 of 100, a count of 10 passes and 11 fails.
    if (count <= static_cast<int64_t>(mEnd) - mPosition)
        return true;
    MarkOverrun(count, operation);
    // Moving to the end makes later non-empty reads fail too, instead of decoding from the middle
    // of a record.
    mPosition = mEnd;
    return false;
}

bool StreamBuffer::CanWrite(int64_t count, const char* operation)
{
    // While loading there is no save buffer, so a write counts as an overrun and the caller's
    // const bytes stay untouched.
    if (mSaveBuffer != nullptr && count <= static_cast<int64_t>(mEnd) - mPosition)
        return true;
    MarkOverrun(count, operation);
    return false;
}

int32_t StreamBuffer::ReadElements(int32_t count, void* values, int32_t elementSize, const char* operation)
{
    if (count <= 0)
        return 0;
    // Widened before multiplying: 600,000,000 elements of 8 bytes are 4,800,000,000, too many for
    // 32 bits.
    const int64_t total = static_cast<int64_t>(count) * elementSize;
    if (!CanRead(total, operation)) {
        // The destination needs room for the full count even when the data is short, because all
        // of it is cleared.
        std::memset(values, 0, static_cast<size_t>(total));
        return 0;
    }
    // The common read of a record's ids, counts and lengths: one stored
    // little-endian word, copied in place without the element loop.
    if constexpr (std::endian::native == std::endian::little) {
        if (count == 1 && elementSize == 4) {
            std::memcpy(values, mBuffer + mPosition, 4);
            mPosition += 4;
            return 4;
        }
    }
    int32_t copied = 0;
    // Callers pass only 1, 4 or 8, so the default case means 8.
    switch (elementSize) {
    case 1: copied = CopyFromBuffer1(mBuffer + mPosition, count, values); break;
    case 4: copied = CopyFromBuffer4(mBuffer + mPosition, count, values); break;
    default: copied = CopyFromBuffer8(mBuffer + mPosition, count, values); break;
    }
    mPosition += copied;
    return copied;
}

int32_t StreamBuffer::WriteElements(int32_t count, const void* values, int32_t elementSize, const char* operation)
{
    if (count <= 0)
        return 0;
    const int64_t total = static_cast<int64_t>(count) * elementSize;
    if (!CanWrite(total, operation))
        return 0;
    int32_t copied = 0;
    switch (elementSize) {
    // Single bytes have no byte order, so the same routine serves both directions.
    case 1: copied = CopyFromBuffer1(values, count, mSaveBuffer + mPosition); break;
    case 4: copied = CopyToBuffer4(values, count, mSaveBuffer + mPosition); break;
    default: copied = CopyToBuffer8(values, count, mSaveBuffer + mPosition); break;
    }
    mPosition += copied;
    return copied;
}

void StreamBuffer::ReadBool(bool& value)
{
    uint8_t byte = 0;
    ReadElements(1, &byte, 1, "ReadBool");
    value = byte != 0;
}

void StreamBuffer::WriteBool(bool value)
{
    const uint8_t byte = value ? 1 : 0;
    WriteElements(1, &byte, 1, "WriteBool");
}

void StreamBuffer::ReadBoolArray(int32_t count, bool* values)
{
    if (count <= 0)
        return;
    if (!CanRead(count, "ReadBoolArray")) {
        for (int32_t i = 0; i < count; ++i)
            values[i] = false;
        return;
    }
    // Each byte is compared rather than copied, because a bool must not hold a stored value such
    // as 2.
    for (int32_t i = 0; i < count; ++i)
        values[i] = mBuffer[mPosition + i] != 0;
    mPosition += count;
}

void StreamBuffer::WriteBoolArray(int32_t count, const bool* values)
{
    if (count <= 0 || !CanWrite(count, "WriteBoolArray"))
        return;
    for (int32_t i = 0; i < count; ++i)
        mSaveBuffer[mPosition + i] = values[i] ? 1 : 0;
    mPosition += count;
}

void StreamBuffer::ReadChar(char& value)
{
    ReadElements(1, &value, 1, "ReadChar");
}

void StreamBuffer::WriteChar(char value)
{
    WriteElements(1, &value, 1, "WriteChar");
}

void StreamBuffer::ReadBytes(int32_t count, void* bytes)
{
    ReadElements(count, bytes, 1, "ReadBytes");
}

void StreamBuffer::WriteBytes(int32_t count, const void* bytes)
{
    WriteElements(count, bytes, 1, "WriteBytes");
}

int32_t StreamBuffer::Read4(int32_t& value)
{
    return ReadElements(1, &value, 4, "Read4");
}

int32_t StreamBuffer::Read4(uint32_t& value)
{
    return ReadElements(1, &value, 4, "Read4");
}

int32_t StreamBuffer::Read4(float& value)
{
    return ReadElements(1, &value, 4, "Read4");
}

int32_t StreamBuffer::Write4(int32_t value)
{
    return WriteElements(1, &value, 4, "Write4");
}

int32_t StreamBuffer::Write4(uint32_t value)
{
    return WriteElements(1, &value, 4, "Write4");
}

int32_t StreamBuffer::Write4(float value)
{
    return WriteElements(1, &value, 4, "Write4");
}

int32_t StreamBuffer::Read8(double& value)
{
    return ReadElements(1, &value, 8, "Read8");
}

int32_t StreamBuffer::Write8(double value)
{
    return WriteElements(1, &value, 8, "Write8");
}

int32_t StreamBuffer::Read8Array(int32_t count, double* values)
{
    return ReadElements(count, values, 8, "Read8Array");
}

void StreamBuffer::ReadString(String& value)
{
    int32_t length = 0;
    if (ReadElements(1, &length, 4, "ReadString") == 0 || length < 1) {
        value = String();
        return;
    }
    // Checked before the String is built, so a corrupt length of 1,000,000 with 20 bytes left
    // allocates no text.
    if (!CanRead(length, "ReadString")) {
        value = String();
        return;
    }
    value = String(length, reinterpret_cast<const char*>(mBuffer + mPosition));
    mPosition += length;
}

void StreamBuffer::WriteString(const String& value)
{
    const int32_t length = value.GetLength();
    // Prefix and text are checked together so that no length is left without its text: "abc" needs
    // 7 bytes, and with 6 left nothing is written.
    if (!CanWrite(4 + static_cast<int64_t>(length), "WriteString"))
        return;
    WriteElements(1, &length, 4, "WriteString");
    WriteElements(length, value.GetText(), 1, "WriteString");
}

bool StreamBuffer::Overwrite4(int32_t position, uint32_t value)
{
    // The bound is the buffer's end: with 100 bytes, position 96 is accepted and 97 refused. A
    // refusal is logged but does not mark an overrun.
    if (mSaveBuffer == nullptr || position < 0 || static_cast<int64_t>(position) + 4 > mEnd) {
        LogError("Stream::Overwrite4: position %d outside the buffer (%d bytes)", position, mEnd);
        return false;
    }
    CopyToBuffer4(&value, 1, mSaveBuffer + position);
    return true;
}

} // namespace Ro3
