/*
 * Looks up a file's size in the same two places its bytes can come from, an archive's entry table
 * or the disk, so a caller can refuse it before Load fills a buffer. Both calls go through the one
 * file access, which must outlive this object.
 */
#include "app/config/XmlFileSource.h"

#include "core/files/ArchiveFileStream.h"
#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"

namespace Ro3 {

int64_t FileIOXmlSource::GetSize(const String& fileName)
{
    const String archivePath = FileIO::GetArchivePath(fileName);
    if (!archivePath.IsEmpty()) {
        const String innerPath = FileIO::GetArchiveInnerPath(fileName);
        if (innerPath.IsEmpty() || !FileIO::IsContentPath(archivePath))
            return -1;
        Ptr<ArchiveFileStream> archive = mFiles.OpenArchive(archivePath);
        if (!archive)
            return -1;
        // The first entry of that name is the one Load hands out.
        for (int32_t i = 0; i < archive->GetEntryQuantity(); ++i)
            if (archive->GetEntry(i)->HasName(innerPath))
                return archive->GetEntry(i)->size;
        return -1;
    }
    String fullPath;
    bool descramble = false;
    // FindFile also reports whether the file needs descrambling, which plays no part in its size
    // here.
    if (!mFiles.FindFile(fileName, fullPath, descramble))
        return -1;
    return GetFileSize(fullPath);
}

bool FileIOXmlSource::Load(const String& fileName, uint8_t*& buffer, int32_t& size)
{
    return mFiles.Load(fileName, buffer, size);
}

} // namespace Ro3
