#pragma once
// A content archive (".pak") held in memory whole: it checks the signature "TWEX"
// and the CRC-32 once when opened, reads the entry table and hands out copies of
// entries by their exact name.
//
// Layout (little-endian, no padding): "TWEX"; uint32 version; uint32 CRC-32 of every
// byte from offset 12 to the end; uint8 flag; int32 entry count n; n entries of 263
// bytes (name, 252 bytes zero-terminated; uint16 and uint8 kept but unused; int32
// size; int32 offset from the start of the file); then the entries' data.
#include "core/containers/Array.h"
#include "core/files/FileStream.h"

#include <cstdint>
#include <mutex>

namespace Ro3 {

struct ArchiveEntry {
    static constexpr int32_t kNameBytes = 252;
    static constexpr int32_t kStoredBytes = 263;

    char name[kNameBytes] = {};
    uint16_t value16 = 0;
    uint8_t value8 = 0;
    int32_t offset = 0;
    int32_t size = 0;

    // The name up to its terminator, or all 252 bytes when it has none.
    String GetName() const;
    int32_t GetNameLength() const;
    // Byte for byte, letter case and separators included.
    bool HasName(const String& wanted) const;
};

class ArchiveFileStream : public FileStream {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kHeaderBytes = 17;

    // Loads the file through the file access and reads its header and entries.
    ArchiveFileStream(const String& path, FileIO& fileAccess);
    // The same from bytes the caller holds (copied).
    ArchiveFileStream(const String& name, const uint8_t* bytes, int32_t size);
    ~ArchiveFileStream() override;

    // The first entry whose name equals the inner path byte for byte, copied into a
    // new buffer (delete[] frees it). False when none matches, the archive was
    // refused, or the entry's range does not lie inside the file.
    bool GetFile(const String& innerPath, uint8_t*& buffer, int32_t& size);

    int32_t GetEntryQuantity() const { return mEntries.GetQuantity(); }
    const ArchiveEntry* GetEntry(int32_t index) const { return mEntries.At(index); }
    uint32_t GetVersion() const { return mVersion; }
    uint8_t GetFlag() const { return mFlag; }
    uint32_t GetStoredCrc() const { return mStoredCrc; }

private:
    void ReadTable();

    Array<ArchiveEntry> mEntries;
    uint32_t mVersion;
    uint8_t mFlag;
    uint32_t mStoredCrc;
    // GetFile seeks the shared position; the loading thread and the main thread
    // may both take files from one archive.
    std::mutex mReadLock;
};

} // namespace Ro3
