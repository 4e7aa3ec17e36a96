// Compressed blobs arrive from disk, downloads and the server: whatever the bytes,
// unpacking must end cleanly, and a blob that unpacks gives the same data both ways.
#include "core/codecs/CompressedBlob.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace BlobFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT32_MAX)
        return 0;
    const int32_t count = static_cast<int32_t>(size);
    int32_t length = -1;
    std::unique_ptr<uint8_t[]> raw = Ro3::UnpackBlobRaw(data, count, length);
    const Ro3::Array<uint8_t> bytes = Ro3::UnpackBlob(data, count);
    if (raw == nullptr) {
        if (length != 0 || bytes.GetQuantity() != 0)
            std::abort();
        return 0;
    }
    if (length < 0 || static_cast<uint32_t>(length) > Ro3::kMaxBlobDataLength || raw[length] != 0 ||
        bytes.GetQuantity() != length || (length > 0 && std::memcmp(bytes.GetElements(), raw.get(), length) != 0))
        std::abort();
    return 0;
}

} // namespace BlobFuzzLocal
