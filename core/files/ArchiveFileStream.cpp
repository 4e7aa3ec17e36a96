/*
 * Parses an archive that the base stream has loaded and serves its entries by name. Both
 * constructors end in ReadTable, which checks the signature, the CRC-32 and the entry count in
 * that order and fills the entry list only when all three pass. A refused archive keeps an empty
 * list, so GetFile then matches nothing. Calls of GetFile share the stream's read position, which
 * a lock guards.
 */
#include "core/files/ArchiveFileStream.h"

#include "core/codecs/Crc32.h"
#include "core/system/Log.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ArchiveFileStream, "Ro3.ArchiveFileStream", FileStream);

namespace {

uint32_t ReadArchiveWord(const uint8_t* at)
{
    // Built from single bytes, so neither the alignment of the address nor the byte order of the
    // machine matters: the bytes 11 01 00 00 (hex) give 0x111 = 273.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

int32_t ArchiveEntry::GetNameLength() const
{
    int32_t length = 0;
    while (length < kNameBytes && name[length] != 0)
        ++length;
    return length;
}

String ArchiveEntry::GetName() const
{
    return String(GetNameLength(), name);
}

bool ArchiveEntry::HasName(const String& wanted) const
{
    const int32_t length = GetNameLength();
    return wanted.GetLength() == length && std::memcmp(wanted.GetText(), name, static_cast<size_t>(length)) == 0;
}

ArchiveFileStream::ArchiveFileStream(const String& path, FileIO& fileAccess)
    : FileStream(path, fileAccess), mEntries(0, 1), mVersion(1), mFlag(0), mStoredCrc(0)
{
    ReadTable();
}

ArchiveFileStream::ArchiveFileStream(const String& name, const uint8_t* bytes, int32_t size)
    : FileStream(name, bytes, size), mEntries(0, 1), mVersion(1), mFlag(0), mStoredCrc(0)
{
    ReadTable();
}

ArchiveFileStream::~ArchiveFileStream() = default;

void ArchiveFileStream::ReadTable()
{
    const uint8_t* data = GetData();
    const int32_t size = GetSize();
    if (data == nullptr || size <= 0)
        return;
    // Too short for the header counts as not an archive at all.
    if (size < kHeaderBytes || std::memcmp(data, "TWEX", 4) != 0) {
        LogError("ArchiveFileStream: File is not an archive");
        return;
    }
    mVersion = ReadArchiveWord(data + 4);
    mStoredCrc = ReadArchiveWord(data + 8);
    Crc32 crc;
    if (crc.Compute(data + 12, static_cast<size_t>(size - 12)) != mStoredCrc) {
        LogError("ArchiveFileStream: Crc does not match");
        return;
    }
    // Taken only after the CRC matched, whereas the version and the stored CRC stay readable on a
    // stream that failed that check.
    mFlag = data[12];
    const int32_t count = static_cast<int32_t>(ReadArchiveWord(data + 13));
    if (count <= 0)
        return;
    // Dividing avoids the overflow that multiplying a huge count could cause: a file of 543 bytes
    // has room for (543 - 17) / 263 = 2 entries, so a count of 3 is refused.
    if (count > (size - kHeaderBytes) / ArchiveEntry::kStoredBytes) {
        LogError("ArchiveFileStream: Entry table does not fit the file (%d entries, %d bytes)", count, size);
        return;
    }
    mEntries.Reserve(count, false);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* stored = data + kHeaderBytes + static_cast<int64_t>(i) * ArchiveEntry::kStoredBytes;
        ArchiveEntry entry;
        std::memcpy(entry.name, stored, ArchiveEntry::kNameBytes);
        entry.value16 = static_cast<uint16_t>(stored[252] | stored[253] << 8);
        entry.value8 = stored[254];
        entry.size = static_cast<int32_t>(ReadArchiveWord(stored + 255));
        entry.offset = static_cast<int32_t>(ReadArchiveWord(stored + 259));
        mEntries.Append(entry);
    }
}

bool ArchiveFileStream::GetFile(const String& innerPath, uint8_t*& buffer, int32_t& size)
{
    buffer = nullptr;
    size = 0;
    for (const ArchiveEntry& entry : mEntries) {
        if (!entry.HasName(innerPath))
            continue;
        // Summed in 64 bits, as two int32 values can exceed 32. The first name match decides: if
        // its range is bad, no later entry of that name is tried.
        const int64_t end = static_cast<int64_t>(entry.offset) + entry.size;
        if (entry.offset < 0 || entry.size < 0 || entry.offset >= GetSize() || end > GetSize()) {
            LogError("ArchiveFileStream::GetFile: entry '%s' of %s lies outside the archive", innerPath.GetText(),
                     GetFileName().GetText());
            return false;
        }
        // Held across both calls: a seek by another thread in between would move the start of this
        // read.
        std::lock_guard<std::mutex> guard(mReadLock);
        if (!Seek(static_cast<uint32_t>(entry.offset)) || !Read(entry.size, buffer))
            return false;
        size = entry.size;
        return true;
    }
    return false;
}

} // namespace Ro3
