/*
 * Collects named blocks of bytes in memory and lays them out as one archive. AddFile copies the
 * name and the bytes, so the caller need not keep them; Build sums up the total size, then fills
 * header, table and data, and Save passes the result to SaveFile. Build leaves the entries
 * unchanged, so it can run again after more files were added.
 */
#include "core/files/ArchiveWriter.h"

#include "core/codecs/Crc32.h"
#include "core/files/ArchiveFileStream.h"
#include "core/files/FileRoutines.h"

#include <cstring>

namespace Ro3 {

namespace {

void PutLittle32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

ArchiveWriter::ArchiveWriter(uint32_t version, uint8_t flag) : mVersion(version), mFlag(flag) {}

bool ArchiveWriter::AddFile(const String& name, const void* bytes, int32_t size)
{
    // The longest accepted name has 251 bytes, which leaves room for its terminator. A repeated
    // name is accepted, but ArchiveFileStream::GetFile serves the first one added.
    if (name.IsEmpty() || name.GetLength() >= ArchiveEntry::kNameBytes || size < 0 || (size > 0 && bytes == nullptr))
        return false;
    Entry entry;
    entry.name.assign(name.GetText(), static_cast<size_t>(name.GetLength()));
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    if (size > 0)
        entry.bytes.assign(first, first + size);
    mEntries.push_back(std::move(entry));
    return true;
}

bool ArchiveWriter::Build(Array<uint8_t>& archive) const
{
    int64_t total = ArchiveFileStream::kHeaderBytes +
                    static_cast<int64_t>(mEntries.size()) * ArchiveEntry::kStoredBytes;
    for (const Entry& entry : mEntries)
        total += static_cast<int64_t>(entry.bytes.size());
    if (total >= INT32_MAX)
        return false;

    archive.SetQuantity(0);
    archive.SetQuantity(static_cast<int32_t>(total));
    uint8_t* out = archive.GetElements();
    // The zeros terminate the names and fill bytes 252 to 254 of each entry, which the loop below
    // does not write.
    std::memset(out, 0, static_cast<size_t>(total));
    std::memcpy(out, "TWEX", 4);
    PutLittle32(out + 4, mVersion);
    out[12] = mFlag;
    PutLittle32(out + 13, static_cast<uint32_t>(mEntries.size()));

    // The data starts right behind the table: a single entry of 10 bytes lies at 17 + 263 = 280,
    // and the archive has 290 bytes.
    int64_t dataOffset = ArchiveFileStream::kHeaderBytes +
                         static_cast<int64_t>(mEntries.size()) * ArchiveEntry::kStoredBytes;
    uint8_t* stored = out + ArchiveFileStream::kHeaderBytes;
    for (const Entry& entry : mEntries) {
        std::memcpy(stored, entry.name.data(), entry.name.size());
        PutLittle32(stored + 255, static_cast<uint32_t>(entry.bytes.size()));
        PutLittle32(stored + 259, static_cast<uint32_t>(dataOffset));
        if (!entry.bytes.empty())
            std::memcpy(out + dataOffset, entry.bytes.data(), entry.bytes.size());
        dataOffset += static_cast<int64_t>(entry.bytes.size());
        stored += ArchiveEntry::kStoredBytes;
    }
    // Computed last, because it covers the flag, the count, the table and the data written above.
    PutLittle32(out + 8, Crc32::Instance.Compute(out + 12, static_cast<size_t>(total - 12)));
    return true;
}

bool ArchiveWriter::Save(const String& path) const
{
    Array<uint8_t> archive(0, 1);
    return Build(archive) && SaveFile(path, archive.GetElements(), archive.GetQuantity());
}

} // namespace Ro3
