// Content archives come from disk and from downloads: opening any bytes as an
// archive, and taking every entry it lists, must neither crash nor read outside them.
#include "core/codecs/Crc32.h"
#include "core/files/ArchiveFileStream.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ArchiveFuzzLocal {

namespace {

void OpenAndTakeEverything(const uint8_t* data, int32_t length)
{
    Ro3::Ptr<Ro3::ArchiveFileStream> archive(new Ro3::ArchiveFileStream("fuzz.pak", data, length));
    for (int32_t i = 0; i < archive->GetEntryQuantity(); ++i) {
        uint8_t* buffer = nullptr;
        int32_t entrySize = 0;
        if (archive->GetFile(archive->GetEntry(i)->GetName(), buffer, entrySize) && entrySize > 0)
            // Touch both ends of what was handed out.
            buffer[0] ^= buffer[entrySize - 1];
        delete[] buffer;
    }
    uint8_t* buffer = nullptr;
    int32_t entrySize = 0;
    archive->GetFile("hill/scene.wmof", buffer, entrySize);
    delete[] buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    const int32_t length = static_cast<int32_t>(size);
    OpenAndTakeEverything(data, length);
    // Almost every mutation breaks the CRC; a copy with the CRC made right again
    // lets the mutations reach the entry table and the entries' ranges.
    if (size >= 12) {
        std::vector<uint8_t> sealed(data, data + size);
        const uint32_t crc = Ro3::Crc32::Instance.Compute(sealed.data() + 12, size - 12);
        for (int i = 0; i < 4; ++i)
            sealed[8 + i] = static_cast<uint8_t>(crc >> (8 * i));
        OpenAndTakeEverything(sealed.data(), length);
    }

    // The same bytes as a path handed to the file access.
    const Ro3::String path(length < 300 ? length : 300, reinterpret_cast<const char*>(data));
    Ro3::FileIO::IsContentPath(path);
    Ro3::FileIO::GetArchivePath(path);
    Ro3::FileIO::GetArchiveInnerPath(path);
    return 0;
}

} // namespace ArchiveFuzzLocal
