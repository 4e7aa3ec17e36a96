#include "updater/ReleaseLists.h"

#include "updater/FileDigests.h"
#include "updater/LumArchive.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace Ro3 {

namespace {

constexpr size_t kHashListLineLimit = 2047;

bool IsHashListSeparator(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// The next token of the line from at on, at moved past it; empty when none is left.
std::string NextHashListToken(const std::string& line, size_t& at)
{
    while (at < line.size() && IsHashListSeparator(line[at]))
        ++at;
    const size_t start = at;
    while (at < line.size() && !IsHashListSeparator(line[at]))
        ++at;
    return line.substr(start, at - start);
}

std::wstring HashListError(const char* what, const String& listName, int32_t number)
{
    return L"Syntax Error: " + ToWide(what) + L" in old_hashes '" + ToWide(listName.GetText()) + L"' at line " +
           std::to_wstring(number);
}

} // namespace

bool ParseHashList(const std::string& text, const String& listName, std::vector<HashListLine>& lines,
                   std::wstring& error)
{
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        // A line ends after its LF, or after 2047 characters: the rest of a
        // longer line is read as the next line, as a bounded line reader does.
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (end - start > kHashListLineLimit)
            end = start + kHashListLineLimit;
        const std::string line = text.substr(start, end - start);
        start = end;
        ++number;
        size_t at = 0;
        HashListLine entry;
        entry.digest = NextHashListToken(line, at);
        if (entry.digest.empty()) {
            error = HashListError("no hash found", listName, number);
            return false;
        }
        entry.path = NextHashListToken(line, at);
        if (entry.path.empty()) {
            error = HashListError("no filename found", listName, number);
            return false;
        }
        // The path is joined to the source folder and read: it must stay inside.
        if (!IsSafeArchivePath(String(static_cast<int32_t>(entry.path.size()), entry.path.data()))) {
            error = HashListError("bad filename found", listName, number);
            return false;
        }
        lines.push_back(std::move(entry));
    }
    return true;
}

void AddFileEntry(std::vector<PacketFileEntry>& entries, ReleasePathIndex& index, const String& path,
                  const String& digest, bool changed, int64_t size, bool fresh)
{
    if (!index.insert(std::string(path.GetText(), static_cast<size_t>(path.GetLength()))).second)
        return;
    PacketFileEntry entry;
    entry.path = path;
    entry.digest = digest;
    entry.changed = changed && !fresh;
    entry.size = size;
    entries.push_back(entry);
}

int32_t ScanFolder(const String& base, const String& relative, std::vector<PacketFileEntry>& entries,
                   ReleasePathIndex& index, bool fresh)
{
    const String prefix = relative.IsEmpty() ? String() : relative + "/";
    const String folder = base + prefix;
    DIR* listing = opendir(folder.IsEmpty() ? "." : folder.GetText());
    if (listing == nullptr) {
        UpdaterLog("ScanFolder: could not list '" + folder + "'");
        return -1;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* item = readdir(listing)) {
        // Hidden entries (also "." and "..") are no files of the release.
        if (item->d_name[0] != '.')
            names.emplace_back(item->d_name);
    }
    const bool complete = errno == 0;
    closedir(listing);
    // Listed in name order, so that two runs over the same folder agree.
    std::sort(names.begin(), names.end());
    int32_t result = complete ? 0 : -1;
    for (const std::string& name : names) {
        const String path = prefix + String(static_cast<int32_t>(name.size()), name.data());
        const String full = base + path;
        struct stat status {};
        // A link could point anywhere: only what lies in the folder is released.
        if (lstat(full.GetText(), &status) != 0 || S_ISLNK(status.st_mode))
            continue;
        if (S_ISDIR(status.st_mode)) {
            if (ScanFolder(base, path, entries, index, fresh) != 0)
                result = -1;
        } else if (S_ISREG(status.st_mode)) {
            uint8_t digest[kFileDigestSize];
            if (!ScrambledFileDigest(full, path, digest)) {
                UpdaterLog("ScanFolder: could not read '" + full + "'");
                result = -1;
                continue;
            }
            AddFileEntry(entries, index, path, DigestToHex(digest), true, static_cast<int64_t>(status.st_size),
                         fresh);
        }
    }
    return result;
}

} // namespace Ro3
