#pragma once
// SHA-256 (FIPS 180-4): the digest the updater identifies installed files and
// packets by. Fed in pieces, so that a file is digested block by block. The
// arithmetic is OpenSSL's libcrypto, which uses the processor's SHA extensions
// or vector units: several times the speed of portable code.
#include <cstdint>

struct evp_md_ctx_st;

namespace Ro3 {

class Sha256 {
public:
    static constexpr int32_t kDigestSize = 32;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Init();
    // A null buffer or a count of 0 or less digests nothing.
    void Update(const uint8_t* bytes, int64_t count);
    // Pads, writes the 32-byte digest (big-endian words) into out and starts over.
    void Final(uint8_t* out);

    // Init, Update and Final in one call.
    static void Compute(uint8_t* out, const uint8_t* bytes, int64_t count);

private:
    evp_md_ctx_st* mContext;
};

// Standard MD5 (RFC 1321) of the bytes, 16 bytes, from libcrypto as well.
void Md5Compute(uint8_t* out, const uint8_t* bytes, int64_t count);

} // namespace Ro3
