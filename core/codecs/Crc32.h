#pragma once
// The engine's one checksum: the standard CRC-32 (reflected polynomial 0xEDB88320,
// register preset and final XOR 0xFFFFFFFF), the same value zlib and PNG compute.
// Object ids in object files, the integrity check of content archives and the
// check values of game data all use it.
#include <cstddef>
#include <cstdint>

namespace Ro3 {

class Crc32 {
public:
    // Builds the byte table: entry i is i run through eight reflected shift steps.
    Crc32();
    virtual ~Crc32();

    // The CRC-32 of the bytes; 0 for no bytes.
    uint32_t Compute(const void* bytes, size_t length) const;

    // Continues a CRC-32 over further bytes: Update(Compute(a), b) equals the CRC
    // of a followed by b, and Update(0, a) equals Compute(a). Callers that hash a
    // record in pieces (leaving some fields out) chain the pieces with this.
    static uint32_t Update(uint32_t crc, const void* bytes, size_t length);

    const uint32_t* GetTable() const { return mTable; }

    // Constructed at static initialisation and destroyed at exit. Code that runs
    // during static initialisation may use Update, which needs no instance.
    static Crc32 Instance;

private:
    uint32_t mTable[256];
};

} // namespace Ro3
