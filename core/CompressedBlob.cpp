/*
 * Packs byte arrays into self-describing compressed blobs and unpacks them again. A blob is a
 * version byte, the uncompressed length as four little-endian bytes, then one bzip2 stream. The
 * packing overloads end in the pointer-and-count form, and the unpacking ones in the pointer form
 * of UnpackBlobRaw, which checks the header before Decompress runs the stream into a growing
 * Window. The stored length is treated as a claim: it caps the output, and the stream must then
 * match it exactly. Failures are logged, and the raw form then returns null.
 */
#include "core/CompressedBlob.h"

#include "core/Log.h"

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
    // Each byte is widened before its shift, because a plain uint8_t would promote to signed int
    // and a top byte of 0x80 or more would reach the sign bit.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// A growing output buffer whose size never exceeds a fixed limit.
class Window {
public:
    explicit Window(uint32_t limit, uint32_t first) : mLimit(limit), mSize(std::min(first, limit))
    {
        mBuffer.reset(new uint8_t[mSize]);
    }
    uint8_t* Data() { return mBuffer.get(); }
    uint32_t Size() const { return mSize; }
    bool AtLimit() const { return mSize == mLimit; }
    // Keeps the first `used` bytes and moves to a new buffer, so pointers taken from Data()
    // earlier are stale afterwards. Comparing with half the limit keeps the doubling from passing
    // it: with a limit of 1000001, sizes go 262144, 524288, then 1000001.
    void Grow(uint32_t used)
    {
        const uint32_t size = mSize > mLimit / 2 ? mLimit : mSize * 2;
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

// Decompresses one bzip2 stream that must produce exactly `expected` bytes. The
// window holds one byte more than expected, so a stream that goes on producing is
// caught as soon as it passes the claim, and the extra byte takes the terminator.
std::unique_ptr<uint8_t[]> Decompress(const uint8_t* stream, uint32_t streamSize, uint32_t expected)
{
    bz_stream state;
    // Null allocator fields make bzip2 use its malloc and free defaults, so this must come before
    // the init call.
    std::memset(&state, 0, sizeof(state));
    const int initResult = BZ2_bzDecompressInit(&state, 0, 0);
    if (initResult != BZ_OK) {
        LogError("UnpackBlob: bzip2 could not start (error %d)", initResult);
        return nullptr;
    }
    const uint64_t guess = std::max<uint64_t>(kFirstWindow, uint64_t(streamSize) * 16);
    Window window(expected + 1, static_cast<uint32_t>(std::min<uint64_t>(guess, expected + 1)));
    state.next_in = const_cast<char*>(reinterpret_cast<const char*>(stream));
    state.avail_in = streamSize;
    uint32_t produced = 0;
    int result = BZ_OK;
    for (;;) {
        // Output pointer and room are set afresh on each pass because Grow replaces the buffer;
        // the input fields are left alone, since bzip2 advances them itself.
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
        // A full window at the limit holds expected + 1 bytes, so leaving with BZ_OK here is what
        // the code below reports as a stream that is too long.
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
        return nullptr;
    }
    if (produced != expected) {
        LogError("UnpackBlob: the stream produced %u bytes, the stored length is %u", produced, expected);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> data = window.Release();
    data[produced] = 0;
    return data;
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
    // Zero bytes are valid input, even with a null pointer, and still yield a blob with a header
    // and an empty stream.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxBlobDataLength || (count > 0 && bytes == nullptr)) {
        LogError("PackBlobBytes: %d bytes cannot be packed (at most %u)", count, kMaxBlobDataLength);
        return blob;
    }
    // Room as bzip2 asks for a one-shot compression: its input plus a fifth and 800 bytes.
    const uint32_t room = 800 + static_cast<uint32_t>(uint64_t(count) * 6 / 5);
    blob.Reserve(static_cast<int32_t>(kHeaderSize + room), false);
    blob.SetQuantity(blob.GetCapacity());
    uint8_t* out = blob.GetElements();
    out[0] = kBlobVersion;
    // Lowest byte first, as ReadLittle32 expects: a count of 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[1 + i] = static_cast<uint8_t>(uint32_t(count) >> (8 * i));
    // bzip2 refuses a null source even for no bytes.
    char none = 0;
    char* source = count > 0 ? const_cast<char*>(reinterpret_cast<const char*>(bytes)) : &none;
    // bzip2 reads this as the space available and overwrites it with the compressed size, which
    // trims the array at the end.
    unsigned int written = room;
    const int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out + kHeaderSize), &written, source,
                                                static_cast<unsigned int>(count), kBlockSize100k, 0, kWorkFactor);
    if (result != BZ_OK) {
        LogError("PackBlobBytes: bzip2 failed (error %d)", result);
        blob.Reserve(0, false);
        return blob;
    }
    blob.SetQuantity(kHeaderSize + static_cast<int32_t>(written));
    return blob;
}

std::unique_ptr<uint8_t[]> UnpackBlobRaw(const Array<uint8_t>& blob, int32_t& length)
{
    return UnpackBlobRaw(blob.GetElements(), blob.GetQuantity(), length);
}

// Returns null with length 0 on failure, whereas a blob packed from no bytes gives a non-null
// buffer with length 0, so callers tell the two apart by the pointer.
std::unique_ptr<uint8_t[]> UnpackBlobRaw(const uint8_t* blob, int32_t size, int32_t& length)
{
    length = 0;
    // The size test demands at least eight bytes, so the three-byte signature comparison stays
    // inside the blob.
    if (blob == nullptr || size <= kHeaderSize + 2 || blob[0] != kBlobVersion ||
        std::memcmp(blob + kHeaderSize, "BZh", 3) != 0) {
        LogError("UnpackBlob: not a compressed blob (%d bytes)", size);
        return nullptr;
    }
    const uint32_t expected = ReadLittle32(blob + 1);
    if (expected > kMaxBlobDataLength) {
        LogError("UnpackBlob: stored length %u is above the limit %u", expected, kMaxBlobDataLength);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> data =
        Decompress(blob + kHeaderSize, static_cast<uint32_t>(size - kHeaderSize), expected);
    if (data)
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
    int32_t length = 0;
    std::unique_ptr<uint8_t[]> data = UnpackBlobRaw(blob, size, length);
    if (data == nullptr || length == 0)
        return bytes;
    bytes.Reserve(length, false);
    bytes.SetQuantity(length);
    std::memcpy(bytes.GetElements(), data.get(), static_cast<size_t>(length));
    return bytes;
}

} // namespace Ro3
