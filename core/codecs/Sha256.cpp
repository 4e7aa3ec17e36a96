/*
 * Computes digests through OpenSSL's EVP interface, either in pieces with a context that the
 * object owns or in one call through DigestWhole. The fetched algorithms sit in function-local
 * statics and are kept for the whole run.
 */
#include "core/codecs/Sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace Ro3 {

namespace {

// Fetched once: an implicit fetch on every use costs a lookup in the provider.
const EVP_MD* Algorithm(const char* name)
{
    EVP_MD* algorithm = EVP_MD_fetch(nullptr, name, nullptr);
    // Without its digests the library cannot work at all.
    if (algorithm == nullptr)
        std::abort();
    return algorithm;
}

const EVP_MD* Sha256Algorithm()
{
    static const EVP_MD* const algorithm = Algorithm("SHA256");
    return algorithm;
}

void DigestWhole(const EVP_MD* algorithm, uint8_t* out, const uint8_t* bytes, int64_t count)
{
    static const uint8_t kNothing = 0;
    // Null or empty input becomes a valid pointer with size 0, so the result is the digest of the
    // empty message.
    const uint8_t* data = bytes != nullptr && count > 0 ? bytes : &kNothing;
    const size_t size = bytes != nullptr && count > 0 ? static_cast<size_t>(count) : 0;
    EVP_Digest(data, size, out, nullptr, algorithm, nullptr);
}

} // namespace

Sha256::Sha256() : mContext(EVP_MD_CTX_new())
{
    // Aborting here lets the other methods use mContext without checking it.
    if (mContext == nullptr)
        std::abort();
    Init();
}

Sha256::~Sha256() { EVP_MD_CTX_free(mContext); }

void Sha256::Init() { EVP_DigestInit_ex(mContext, Sha256Algorithm(), nullptr); }

void Sha256::Update(const uint8_t* bytes, int64_t count)
{
    if (bytes == nullptr || count <= 0)
        return;
    EVP_DigestUpdate(mContext, bytes, static_cast<size_t>(count));
}

void Sha256::Final(uint8_t* out)
{
    EVP_DigestFinal_ex(mContext, out, nullptr);
    // A finished context takes no more data until it is initialised again, so this readies the
    // object for the next message.
    Init();
}

void Sha256::Compute(uint8_t* out, const uint8_t* bytes, int64_t count)
{
    DigestWhole(Sha256Algorithm(), out, bytes, count);
}

void Md5Compute(uint8_t* out, const uint8_t* bytes, int64_t count)
{
    static const EVP_MD* const algorithm = Algorithm("MD5");
    DigestWhole(algorithm, out, bytes, count);
}

} // namespace Ro3
