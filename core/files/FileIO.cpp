/*
 * Resolves content paths to bytes, either from a file below one of the search paths or from an
 * entry of an archive. Load and GetSize first look for an archive part in the path: if there is
 * one, OpenArchive supplies the shared stream, otherwise FindFile tries the search paths in the
 * order they were added. Archives are themselves loaded through this object. The lock covers the
 * archive list only, so search paths must be added before other threads start loading.
 */
#include "core/files/FileIO.h"

#include "core/files/FileRoutines.h"
#include "core/files/ScrambleFileData.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"

#include <sys/stat.h>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FileIO, "Ro3.FileIO", Object);
RO3_REGISTER_INITIALIZER(&FileIO::RegisterFactory, 2);

namespace {

// Position of the first ".pak" that has something behind it, else -1.
int32_t FindArchiveSuffix(const String& path)
{
    // In "tracks.pak/hill" the suffix is at 6 and 6 + 4 is below the length of 15, so the path
    // runs through an archive. Plain "tracks.pak" gives -1 and is loaded from disk like any other
    // file, which is how an archive stream gets its own bytes without coming back to OpenArchive.
    const int32_t at = path.FindString(".pak");
    if (at < 0 || at + 4 >= path.GetLength())
        return -1;
    return at;
}

} // namespace

FileIO::FileIO() : mSearchPaths(0, 1), mArchives(0, 1) {}

FileIO::~FileIO()
{
    CloseArchives();
}

Object* FileIO::FactoryNew()
{
    return new FileIO();
}

void FileIO::RegisterFactory()
{
    Object::AddFactory(TYPE, &FileIO::FactoryNew);
}

void FileIO::AddSearchPath(const String& path, bool descramble, bool secondFlag)
{
    SearchPath entry;
    entry.path = NormalizePath(path);
    entry.descramble = descramble ? 1 : 0;
    entry.secondFlag = secondFlag ? 1 : 0;
    mSearchPaths.Append(entry);
}

bool FileIO::IsContentPath(const String& path)
{
    const char* text = path.GetText();
    const int32_t length = path.GetLength();
    if (length > 0 && (text[0] == '/' || text[0] == '\\'))
        return false;
    if (length > 1 && text[1] == ':')
        return false;
    int32_t componentStart = 0;
    // Runs one step past the last character so that the final component is checked too. In
    // "a/../b" the component starting at 2 ends at 4 and is refused; "a..b" passes, since only a
    // component of exactly two dots counts.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '/' && text[i] != '\\')
            continue;
        if (i - componentStart == 2 && text[componentStart] == '.' && text[componentStart + 1] == '.')
            return false;
        componentStart = i + 1;
    }
    return true;
}

bool FileIO::FindFile(const String& relativePath, String& fullPath, bool& descramble) const
{
    if (!IsContentPath(relativePath)) {
        LogError("FileIO::FindFile: refusing '%s', which leads outside the content folders",
                 relativePath.GetText());
        return false;
    }
    for (const SearchPath& searchPath : mSearchPaths) {
        // Joined without adding a separator, so the search path has to bring its own trailing one.
        // The test accepts folders as well as files.
        const String joined = NormalizePath(searchPath.path + relativePath);
        struct stat info;
        if (::stat(joined.GetText(), &info) == 0) {
            fullPath = joined;
            descramble = searchPath.descramble != 0;
            return true;
        }
    }
    return false;
}

bool FileIO::Exists(const String& relativePath) const
{
    // Asks the disk only: a path to an entry inside an archive is not found here, while GetSize
    // and Load do open the archive.
    String fullPath;
    bool descramble = false;
    return FindFile(relativePath, fullPath, descramble);
}

bool FileIO::GetSize(const String& path, int64_t& size)
{
    size = 0;
    if (FindArchiveSuffix(path) >= 0) {
        const String archivePath = GetArchivePath(path);
        const String innerPath = GetArchiveInnerPath(path);
        if (archivePath.IsEmpty() || innerPath.IsEmpty() || !IsContentPath(archivePath))
            return false;
        Ptr<ArchiveFileStream> archive = OpenArchive(archivePath);
        if (!archive)
            return false;
        for (int32_t i = 0; i < archive->GetEntryQuantity(); ++i) {
            const ArchiveEntry* entry = archive->GetEntry(i);
            if (entry != nullptr && entry->HasName(innerPath)) {
                size = entry->size;
                return true;
            }
        }
        return false;
    }
    String fullPath;
    bool descramble = false;
    if (!FindFile(path, fullPath, descramble))
        return false;
    struct stat info;
    // FindFile may have returned a folder, which has no size to report as a file.
    if (::stat(fullPath.GetText(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = static_cast<int64_t>(info.st_size);
    return true;
}

String FileIO::GetArchivePath(const String& path)
{
    const int32_t at = FindArchiveSuffix(path);
    // With the suffix at 6, "tracks.pak/hill" is cut after index 9, giving "tracks.pak"; the inner
    // path starts at index 11, behind the separator, giving "hill".
    return at < 0 ? String() : path.Mid(0, at + 3);
}

String FileIO::GetArchiveInnerPath(const String& path)
{
    const int32_t at = FindArchiveSuffix(path);
    return at < 0 ? String() : path.MidFrom(at + 5);
}

bool FileIO::Load(const String& path, uint8_t*& buffer, int32_t& size)
{
    buffer = nullptr;
    size = 0;
    if (FindArchiveSuffix(path) >= 0) {
        const String archivePath = GetArchivePath(path);
        const String innerPath = GetArchiveInnerPath(path);
        if (archivePath.IsEmpty() || innerPath.IsEmpty()) {
            LogError("Archive or file could not be found");
            return false;
        }
        // Only the archive path is checked, because the inner path is merely compared with the
        // names in the table and never reaches the disk.
        if (!IsContentPath(archivePath)) {
            LogError("FileIO::Load: refusing '%s', which leads outside the content folders", path.GetText());
            return false;
        }
        Ptr<ArchiveFileStream> archive = OpenArchive(archivePath);
        return archive && archive->GetFile(innerPath, buffer, size);
    }

    String fullPath;
    bool descramble = false;
    if (!FindFile(path, fullPath, descramble))
        return false;
    if (!LoadFile(fullPath, buffer, size)) {
        // LoadFile reports a missing file as size -1; callers of Load get 0 for every failure.
        size = 0;
        return false;
    }
    // The key is the caller's spelling, not the normalised one: "a\b" and "a/b" find the same file
    // but pass different keys.
    if (descramble)
        ScrambleFileData(path, buffer, size);
    return true;
}

Ptr<ArchiveFileStream> FileIO::OpenArchive(const String& archivePath)
{
    // Held through the search and the construction, so two threads asking for a new archive cannot
    // both create it. The second one waits until the first has loaded it.
    std::lock_guard<std::recursive_mutex> guard(mArchiveLock);
    for (const Ptr<ArchiveFileStream>& archive : mArchives)
        if (archive->GetFileName() == archivePath)
            return archive;
    Ptr<ArchiveFileStream> archive(new ArchiveFileStream(archivePath, *this));
    mArchives.Append(archive);
    return archive;
}

int32_t FileIO::GetArchiveQuantity()
{
    std::lock_guard<std::recursive_mutex> guard(mArchiveLock);
    return mArchives.GetQuantity();
}

void FileIO::CloseArchives()
{
    std::lock_guard<std::recursive_mutex> guard(mArchiveLock);
    // The next OpenArchive for any path finds an empty list and reads the archive from disk again.
    mArchives.SetQuantity(0);
}

} // namespace Ro3
