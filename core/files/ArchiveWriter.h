#pragma once
// Writes content archives in the layout that ArchiveFileStream reads: the content
// generator packs its files with it. Entries keep the order in which they were
// added; their data follows the table in the same order.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class ArchiveWriter {
public:
    explicit ArchiveWriter(uint32_t version = 1, uint8_t flag = 0);

    // False (and nothing added) for an empty name, one of 252 bytes or more, or a
    // negative size. Names are stored exactly as given: use '/' between folders.
    bool AddFile(const String& name, const void* bytes, int32_t size);

    // The whole archive with its CRC-32; false when it would reach 2 GiB.
    bool Build(Array<uint8_t>& archive) const;
    // Builds and writes the archive (creating missing folders).
    bool Save(const String& path) const;

private:
    struct Entry {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    uint32_t mVersion;
    uint8_t mFlag;
    std::vector<Entry> mEntries;
};

} // namespace Ro3
