/*
 * Wraps the POSIX and C file calls for whole-file reading and writing, size and time queries,
 * deletion and folder listing. The routines pass their paths through NormalizePath first and
 * report failure by their return value. They keep no state between calls, so each one looks at the
 * disk afresh.
 */
#include "core/files/FileRoutines.h"

#include "core/system/Log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fnmatch.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Ro3 {

namespace {

bool StatPath(const String& normalized, struct stat& info)
{
    return ::stat(normalized.GetText(), &info) == 0;
}

// Creates every folder named by the path up to its last separator.
void CreateFoldersOf(const std::string& path)
{
    // For "a/b/c.txt" this makes "a" and then "a/b", parents first as mkdir requires. The search
    // starts at 1 to pass over the leading separator of an absolute path. Errors of mkdir are not
    // reported here; they show when the caller's fopen fails.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (folder.empty() || folder.back() == '/')
            continue; // a repeated separator names the same folder again
        struct stat info;
        if (::stat(folder.c_str(), &info) != 0)
            ::mkdir(folder.c_str(), 0777);
    }
}

} // namespace

String NormalizePath(const String& path)
{
    String normalized(path);
    normalized.ReplaceChar('\\', '/');
    return normalized;
}

bool LoadFile(const String& path, uint8_t*& buffer, int32_t& size)
{
    buffer = nullptr;
    const String normalized = NormalizePath(path);
    struct stat info;
    if (!StatPath(normalized, info)) {
        LogDebug("System::Load(%s) file does not exist", normalized.GetText());
        size = -1;
        return false;
    }
    size = 0;
    // The size must fit the int32_t result, so the test comes before the narrowing below.
    if (info.st_size < 0 || info.st_size >= INT32_MAX) {
        LogDebug("System::Load(%s) file too large", normalized.GetText());
        return false;
    }
    FILE* file = std::fopen(normalized.GetText(), "rb");
    if (file == nullptr) {
        LogDebug("System::Load(%s) Fopen() failed", normalized.GetText());
        return false;
    }
    const int32_t wanted = static_cast<int32_t>(info.st_size);
    // An empty file still gets one byte, so a null buffer always means failure and never an empty
    // file.
    uint8_t* bytes = new (std::nothrow) uint8_t[wanted > 0 ? wanted : 1];
    if (bytes == nullptr) {
        std::fclose(file);
        LogError("System::Load(%s) cannot allocate %d bytes", normalized.GetText(), wanted);
        return false;
    }
    const size_t read = wanted > 0 ? std::fread(bytes, 1, static_cast<size_t>(wanted), file) : 0;
    // A file that grew since its size was taken is read only up to that size, and
    // one that shrank fails the read.
    const bool closed = std::fclose(file) == 0;
    // The buffer is handed out only after a complete read; until then this routine owns it and has
    // to free it on failure.
    if (!closed || read != static_cast<size_t>(wanted)) {
        delete[] bytes;
        return false;
    }
    buffer = bytes;
    size = wanted;
    return true;
}

bool SaveFile(const String& path, const void* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0)
        return false;
    const String normalized = NormalizePath(path);
    CreateFoldersOf(normalized.GetText());
    FILE* file = std::fopen(normalized.GetText(), "wb");
    if (file == nullptr)
        return false;
    const size_t written = std::fwrite(bytes, 1, static_cast<size_t>(length), file);
    // Closing writes out what is still buffered, so a full disk may show only here. The file is
    // closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    return closed && written == static_cast<size_t>(length);
}

bool AppendFile(const String& path, const void* bytes, int32_t length)
{
    if (bytes == nullptr || length <= 0)
        return false;
    // Unlike SaveFile, this creates no missing folders, so appending below a folder that does not
    // exist fails.
    FILE* file = OpenFile(path, "ab");
    if (file == nullptr)
        return false;
    const size_t written = std::fwrite(bytes, 1, static_cast<size_t>(length), file);
    const bool closed = std::fclose(file) == 0;
    return closed && written == static_cast<size_t>(length);
}

FILE* OpenFile(const String& path, const char* mode)
{
    if (mode == nullptr)
        return nullptr;
    return std::fopen(NormalizePath(path).GetText(), mode);
}

int32_t GetFileSize(const String& path)
{
    struct stat info;
    if (!StatPath(NormalizePath(path), info))
        return -1;
    return info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
}

int64_t GetFileTime(const String& path)
{
    struct stat info;
    if (!StatPath(NormalizePath(path), info))
        return -1;
    return static_cast<int64_t>(info.st_mtime);
}

bool DeleteFile(const String& path)
{
    const String normalized = NormalizePath(path);
    struct stat info;
    // The test follows links, so a link to a folder is refused like the folder itself, whereas for
    // a link to a file unlink removes the link and leaves its target.
    if (!StatPath(normalized, info) || S_ISDIR(info.st_mode))
        return false;
    return ::unlink(normalized.GetText()) == 0;
}

bool ListFiles(const String& directory, const String& pattern, Array<String>& files, bool recurse)
{
    std::string folder = NormalizePath(directory).GetText();
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    // To fnmatch "*.*" demands a dot, which would leave out a name such as "README".
    const std::string wildcard = (pattern == String("*.*")) ? std::string("*") : std::string(pattern.GetText());

    DIR* handle = ::opendir(folder.empty() ? "." : folder.c_str());
    if (handle == nullptr)
        return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        // This also drops "." and "..", without which the recursion would re-enter the same folder
        // or climb to its parent.
        if (name.empty() || name[0] == '.')
            continue;
        // The pattern applies to folder names too: with "*.txt" a folder "maps" is not entered
        // even when recurse is set.
        if (::fnmatch(wildcard.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(name);
    }
    ::closedir(handle);
    if (names.empty())
        return false;
    // readdir gives no particular order. Names sort by byte value, so "B" comes before "a", and
    // the files of a folder appear at that folder's place in the list.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string full = folder + name;
        struct stat link;
        struct stat info;
        // Both calls are needed: stat tells what a link leads to, lstat whether the name is itself
        // a link. An entry that vanished since the listing, or a link without a target, is passed
        // over.
        if (::lstat(full.c_str(), &link) != 0 || ::stat(full.c_str(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode))
            files.Append(String(full.c_str()));
        // A linked folder is not entered: a link back up the tree would never end.
        else if (S_ISDIR(info.st_mode) && !S_ISLNK(link.st_mode) && recurse)
            ListFiles(String((full + "/").c_str()), pattern, files, true);
    }
    // True means that some name matched, not that a file was appended: a lone matching folder
    // without recurse adds nothing.
    return true;
}

} // namespace Ro3
