#pragma once
// A password in the form the game keeps and sends it: its UTF-8 text
// Triple-DES encrypted under the text key in force (as EncryptText does), as
// base64. The local game server reads the plain password back with the same key.
#include "app/application/TextEncryptionKey.h"
#include "core/codecs/Base64.h"
#include "core/codecs/TripleDesCbc.h"

#include <cstdint>
#include <string>

namespace Ro3Test {

inline std::string SentPassword(const std::string& plain)
{
    const Ro3::TextEncryptionKey::Key key = Ro3::TextEncryptionKey::Get();
    const uint8_t iv[8] = {};
    Ro3::Array<uint8_t> cipher;
    if (Ro3::TripleDesCbcEncrypt(key.data(), iv, reinterpret_cast<const uint8_t*>(plain.data()),
                                 static_cast<int32_t>(plain.size()), cipher) != 0)
        return std::string();
    return Ro3::Base64EncodeArray(cipher).GetText();
}

} // namespace Ro3Test
