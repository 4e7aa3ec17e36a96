#pragma once
// The memory part of the object-file stream: one contiguous byte buffer, a position
// and an end, and the primitives that copy values in and out of it. The object file
// reader and writer (Stream) derive from it, so its primitives are Stream's:
// Stream::Read4, Stream::WriteString and so on.
//
// Byte forms (little-endian, unaligned, one value after another):
//   Bool 1 byte (written 0 or 1, any nonzero reads true); Char 1; Bytes n;
//   4-byte value (int32, uint32, float bits) 4; double 8; arrays n elements;
//   String: int32 length L, then L bytes without terminator (L < 1 reads as empty
//   with no bytes behind it).
//
// Every primitive checks what remains before it touches the buffer. A read that
// would run past the end reads nothing: its destination is zero-filled (a String
// is emptied), the position jumps to the end, and the stream is marked overrun,
// so a reader looping "while position < end" stops and the load can fail. A write
// that would run past the end writes nothing, leaves the position, and marks the
// stream overrun. The first overrun logs one error line. A load or save is sound
// only while HasOverrun() is false; Stream::Load and Stream::Save must check it.
//
// Buffers that this class hands out (TakeSavedBuffer) are allocated with
// new uint8_t[] and freed by the caller with delete[].
#include "core/text/String.h"

#include <cstdint>
#include <type_traits>

namespace Ro3 {

class StreamBuffer {
public:
    StreamBuffer();
    virtual ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Reading in place from the caller's bytes, which the stream never frees or copies.
    // A negative size, or null bytes, count as no bytes.
    void BeginLoad(const uint8_t* bytes, int32_t size);
    // Allocates the save buffer once at its final size (zero-filled); false and no
    // buffer for a negative size.
    bool BeginSave(int32_t size);
    // Hands the save buffer to the caller (delete[] frees it) and forgets it; null and
    // size 0 when the stream is not saving.
    uint8_t* TakeSavedBuffer(int32_t& size);
    // Forgets the buffer (freeing a save buffer the caller did not take); position
    // and end 0; the overrun mark is cleared.
    void ResetBuffer();

    const uint8_t* GetBuffer() const { return mBuffer; }
    int32_t GetPosition() const { return mPosition; }
    int32_t GetEnd() const { return mEnd; }
    int32_t GetRemaining() const { return mEnd - mPosition; }
    bool IsSaving() const { return mSaveBuffer != nullptr; }
    // False for a position outside [0, end].
    bool SetPosition(int32_t position);
    bool HasOverrun() const { return mOverrun; }

    void ReadBool(bool& value);
    void WriteBool(bool value);
    // A count of 0 or less reads or writes nothing.
    void ReadBoolArray(int32_t count, bool* values);
    void WriteBoolArray(int32_t count, const bool* values);
    void ReadChar(char& value);
    void WriteChar(char value);
    void ReadBytes(int32_t count, void* bytes);
    void WriteBytes(int32_t count, const void* bytes);

    // The 4- and 8-byte primitives return the number of bytes moved (0 on overrun).
    int32_t Read4(int32_t& value);
    int32_t Read4(uint32_t& value);
    int32_t Read4(float& value);
    int32_t Write4(int32_t value);
    int32_t Write4(uint32_t value);
    int32_t Write4(float value);
    int32_t Read8(double& value);
    int32_t Write8(double value);

    // n consecutive 4-byte values (int32, uint32, float, or a plain struct of them
    // such as a vector's members in order).
    template <class T> int32_t Read4Array(int32_t count, T* values)
    {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);
        return ReadElements(count, values, 4, "Read4Array");
    }
    template <class T> int32_t Write4Array(int32_t count, const T* values)
    {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);
        return WriteElements(count, values, 4, "Write4Array");
    }
    int32_t Read8Array(int32_t count, double* values);

    // Replaces the string's contents; a stored length below 1 gives the empty string.
    void ReadString(String& value);
    // Length then bytes; an empty string is written as length 0.
    void WriteString(const String& value);

    // Puts a 4-byte value at an earlier position without moving the position (the
    // writer fills in object ids this way); false outside the written range.
    bool Overwrite4(int32_t position, uint32_t value);

protected:
    // True when count bytes remain; otherwise marks the overrun (logging the
    // operation on the first one) and returns false.
    bool CanRead(int64_t count, const char* operation);
    bool CanWrite(int64_t count, const char* operation);

private:
    int32_t ReadElements(int32_t count, void* values, int32_t elementSize, const char* operation);
    int32_t WriteElements(int32_t count, const void* values, int32_t elementSize, const char* operation);
    void MarkOverrun(int64_t count, const char* operation);

    const uint8_t* mBuffer;
    uint8_t* mSaveBuffer; // the same bytes as mBuffer while saving, owned; null otherwise
    int32_t mPosition;
    int32_t mEnd;
    bool mOverrun;
};

} // namespace Ro3
