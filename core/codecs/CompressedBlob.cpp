#include "core/codecs/CompressedBlob.h"

#include "core/system/Log.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

namespace Ro3 {

namespace {

constexpr int32_t kHeaderSize = 5;
constexpr uint8_t kBlobVersion = '1';
constexpr int kBlockSize100k = 9;
constexpr int kWorkFactor = 30;
// The output window for a stream starts at this size (or sixteen times the
// compressed size, if larger) and doubles while the stream produces more.
constexpr uint32_t kFirstWindow = 256u << 10;

uint32_t ReadLittle32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

uint32_t NextWindowSize(uint32_t size, uint32_t limit)
{
    return size > limit / 2 ? limit : size * 2;
}

// A growing output buffer, never larger than its limit, as a plain block for the
// raw form of unpacking.
class RawWindow {
public:
    RawWindow(uint32_t limit, uint32_t first) : mLimit(limit), mSize(first), mBuffer(new uint8_t[first]) {}
    uint8_t* Data() { return mBuffer.get(); }
    uint32_t Size() const { return mSize; }
    bool AtLimit() const { return mSize == mLimit; }
    void Grow(uint32_t used)
    {
        const uint32_t size = NextWindowSize(mSize, mLimit);
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
        std::memcpy(buffer.get(), mBuffer.get(), used);
        mBuffer = std::move(buffer);
        mSize = size;
    }
    std::unique_ptr<uint8_t[]> Release() { return std::move(mBuffer); }

private:
    uint32_t mLimit;
    uint32_t mSize;
    std::unique_ptr<uint8_t[]> mBuffer;
};

// The same over the caller's array, so that unpacking into an array copies nothing.
class ArrayWindow {
public:
    ArrayWindow(Array<uint8_t>& array, uint32_t limit, uint32_t first) : mArray(array), mLimit(limit)
    {
        mArray.Reserve(static_cast<int32_t>(first), false);
    }
    uint8_t* Data() { return mArray.GetElements(); }
    uint32_t Size() const { return static_cast<uint32_t>(mArray.GetCapacity()); }
    bool AtLimit() const { return Size() == mLimit; }
    void Grow(uint32_t /*used*/) { mArray.Reserve(static_cast<int32_t>(NextWindowSize(Size(), mLimit)), true); }

private:
    Array<uint8_t>& mArray;
    uint32_t mLimit;
};

// The first window: a guess from the compressed size, never above the limit.
uint32_t FirstWindowSize(uint32_t streamSize, uint32_t limit)
{
    const uint64_t guess = std::max<uint64_t>(kFirstWindow, uint64_t(streamSize) * 16);
    return static_cast<uint32_t>(std::min<uint64_t>(guess, limit));
}

// Decompresses one bzip2 stream that must produce exactly `expected` bytes into a
// window whose limit is expected + 1, so a stream that goes on producing is caught
// as soon as it passes the claim. Returns false (and logs) for any other outcome;
// the window may then hold anything.
template <class Window>
bool Decompress(const uint8_t* stream, uint32_t streamSize, uint32_t expected, Window& window)
{
    bz_stream state;
    std::memset(&state, 0, sizeof(state));
    const int initResult = BZ2_bzDecompressInit(&state, 0, 0);
    if (initResult != BZ_OK) {
        LogError("UnpackBlob: bzip2 could not start (error %d)", initResult);
        return false;
    }
    state.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream));
    state.avail_in = streamSize;
    uint32_t produced = 0;
    int result = BZ_OK;
    for (;;) {
        state.next_out = reinterpret_cast<char*>(window.Data() + produced);
        state.avail_out = window.Size() - produced;
        result = BZ2_bzDecompress(&state);
        produced = window.Size() - state.avail_out;
        if (result != BZ_OK)
            break;
        if (state.avail_out > 0) {
            // bzip2 stopped for want of input: the stream is cut short.
            result = BZ_UNEXPECTED_EOF;
            break;
        }
        if (window.AtLimit())
            break;
        window.Grow(produced);
    }
    BZ2_bzDecompressEnd(&state);
    if (result != BZ_STREAM_END) {
        if (result == BZ_OK)
            LogError("UnpackBlob: the stream produces more than the stored length %u", expected);
        else
            LogError("UnpackBlob: bzip2 failed (error %d)", result);
        return false;
    }
    if (produced != expected) {
        LogError("UnpackBlob: the stream produced %u bytes, the stored length is %u", produced, expected);
        return false;
    }
    return true;
}

// Checks the header; gives the stored length, or false (and logs) for no blob.
bool ReadHeader(const uint8_t* blob, int32_t size, uint32_t& expected)
{
    if (blob == nullptr || size <= kHeaderSize + 2 || blob[0] != kBlobVersion ||
        std::memcmp(blob + kHeaderSize, "BZh", 3) != 0) {
        LogError("UnpackBlob: not a compressed blob (%d bytes)", size);
        return false;
    }
    expected = ReadLittle32(blob + 1);
    if (expected > kMaxBlobDataLength) {
        LogError("UnpackBlob: stored length %u is above the limit %u", expected, kMaxBlobDataLength);
        return false;
    }
    return true;
}

} // namespace

Array<uint8_t> PackBlob(const String& text)
{
    return PackBlobBytes(reinterpret_cast<const uint8_t*>(text.GetText()), text.GetLength());
}

Array<uint8_t> PackBlobBytes(const Array<uint8_t>& bytes)
{
    return PackBlobBytes(bytes.GetElements(), bytes.GetQuantity());
}

Array<uint8_t> PackBlobBytes(const uint8_t* bytes, int32_t count)
{
    Array<uint8_t> blob;
    if (count < 0 || static_cast<uint32_t>(count) > kMaxBlobDataLength || (count > 0 && bytes == nullptr)) {
        LogError("PackBlobBytes: %d bytes cannot be packed (at most %u)", count, kMaxBlobDataLength);
        return blob;
    }
    // Room as bzip2 asks for a one-shot compression: its input plus a fifth and 800
    // bytes. It is scratch space, left uninitialised; the blob gets its exact size.
    const uint32_t room = 800 + static_cast<uint32_t>(uint64_t(count) * 6 / 5);
    std::unique_ptr<char[]> stream(new char[room]);
    // bzip2 refuses a null source even for no bytes.
    char none = 0;
    char* source = count > 0 ? const_cast<char*>(reinterpret_cast<const char*>(bytes)) : &none;
    unsigned int written = room;
    const int result = BZ2_bzBuffToBuffCompress(stream.get(), &written, source, static_cast<unsigned int>(count),
                                                kBlockSize100k, 0, kWorkFactor);
    if (result != BZ_OK) {
        LogError("PackBlobBytes: bzip2 failed (error %d)", result);
        return blob;
    }
    blob.Reserve(kHeaderSize + static_cast<int32_t>(written), false);
    blob.SetQuantity(blob.GetCapacity());
    uint8_t* out = blob.GetElements();
    out[0] = kBlobVersion;
    for (int i = 0; i < 4; ++i)
        out[1 + i] = static_cast<uint8_t>(uint32_t(count) >> (8 * i));
    std::memcpy(out + kHeaderSize, stream.get(), written);
    return blob;
}

std::unique_ptr<uint8_t[]> UnpackBlobRaw(const Array<uint8_t>& blob, int32_t& length)
{
    return UnpackBlobRaw(blob.GetElements(), blob.GetQuantity(), length);
}

std::unique_ptr<uint8_t[]> UnpackBlobRaw(const uint8_t* blob, int32_t size, int32_t& length)
{
    length = 0;
    uint32_t expected = 0;
    if (!ReadHeader(blob, size, expected))
        return nullptr;
    const uint32_t streamSize = static_cast<uint32_t>(size - kHeaderSize);
    RawWindow window(expected + 1, FirstWindowSize(streamSize, expected + 1));
    if (!Decompress(blob + kHeaderSize, streamSize, expected, window))
        return nullptr;
    // A stream that ended exactly at the window's end left no room for the terminator.
    if (window.Size() == expected)
        window.Grow(expected);
    std::unique_ptr<uint8_t[]> data = window.Release();
    data[expected] = 0;
    length = static_cast<int32_t>(expected);
    return data;
}

Array<uint8_t> UnpackBlob(const Array<uint8_t>& blob)
{
    return UnpackBlob(blob.GetElements(), blob.GetQuantity());
}

Array<uint8_t> UnpackBlob(const uint8_t* blob, int32_t size)
{
    Array<uint8_t> bytes;
    uint32_t expected = 0;
    if (!ReadHeader(blob, size, expected))
        return bytes;
    const uint32_t streamSize = static_cast<uint32_t>(size - kHeaderSize);
    ArrayWindow window(bytes, expected + 1, FirstWindowSize(streamSize, expected + 1));
    if (Decompress(blob + kHeaderSize, streamSize, expected, window))
        bytes.SetQuantity(static_cast<int32_t>(expected));
    else
        bytes.Reserve(0, false);
    return bytes;
}

} // namespace Ro3
