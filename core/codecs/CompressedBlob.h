#pragma once
// The compressed blob: the byte '1' (the blob version), the uncompressed length as
// unsigned 32-bit little-endian, then a bzip2 stream (block size 9, work factor 30).
// Larger binary data is packed this way before it travels as base64 text.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

// The most uncompressed bytes one blob may hold. A blob's stored length comes from
// disk, a download or the server, so it is only a claim: the reader refuses larger
// claims and never allocates more than the stream really produces; the writer
// refuses larger data so that every blob it makes can be read back.
inline constexpr uint32_t kMaxBlobDataLength = 64u << 20;

Array<uint8_t> PackBlob(const String& text);
// The blob of the bytes; empty when compression fails or count is out of range.
Array<uint8_t> PackBlobBytes(const Array<uint8_t>& bytes);
Array<uint8_t> PackBlobBytes(const uint8_t* bytes, int32_t count);

// The uncompressed data followed by a zero byte, with its length in length; null
// (length 0) when the blob is not valid: a header other than '1', a length and "BZh",
// a claimed length above kMaxBlobDataLength, a damaged or truncated stream, or a
// stream that does not produce exactly the claimed number of bytes.
std::unique_ptr<uint8_t[]> UnpackBlobRaw(const Array<uint8_t>& blob, int32_t& length);
std::unique_ptr<uint8_t[]> UnpackBlobRaw(const uint8_t* blob, int32_t size, int32_t& length);

// The uncompressed data; empty when the blob is not valid.
Array<uint8_t> UnpackBlob(const Array<uint8_t>& blob);
Array<uint8_t> UnpackBlob(const uint8_t* blob, int32_t size);

} // namespace Ro3
