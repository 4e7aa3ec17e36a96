// Base64 and hexadecimal text come from profiles, options and the server: decoding
// any text must stay inside it, and encoded bytes must decode to themselves.
#include "core/codecs/Base64.h"
#include "core/codecs/HexText.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Base64FuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const int32_t count = static_cast<int32_t>(size);
    const Ro3::String text(count, reinterpret_cast<const char*>(data));

    const Ro3::Array<uint8_t> decoded = Ro3::Base64Decode(text);
    if (decoded.GetQuantity() > count / 4 * 3)
        std::abort();
    const Ro3::Array<uint8_t> hex = Ro3::HexDecode(text);
    if (hex.GetQuantity() != (count + 1) / 2)
        std::abort();
    if (size >= 4) {
        uint8_t quad[3];
        const int32_t produced = Ro3::Base64DecodeQuad(reinterpret_cast<const char*>(data), quad);
        if (produced < 0 || produced > 3)
            std::abort();
    }

    const Ro3::String encoded = Ro3::Base64Encode(data, count);
    if (encoded.GetLength() != (count + 2) / 3 * 4)
        std::abort();
    const Ro3::Array<uint8_t> again = Ro3::Base64Decode(encoded);
    if (again.GetQuantity() != count || (count > 0 && std::memcmp(again.GetElements(), data, size) != 0))
        std::abort();
    return 0;
}

} // namespace Base64FuzzLocal
