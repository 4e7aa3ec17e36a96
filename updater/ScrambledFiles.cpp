/*
 * Writes installed files and configuration texts to disk scrambled and reads the texts back. The
 * same ScrambleFileData call scrambles and unscrambles, so a text comes back only under the path
 * it was written with. WriteScrambledFile passes the result of GetExtension to IsScrambledType and
 * so follows the switch in gScrambling, while the two text file functions scramble whatever the
 * switch says.
 */
#include "updater/ScrambledFiles.h"

#include "core/files/ScrambleFileData.h"
#include "core/text/TextConversion.h"
#include "platform/process/DescriptorIo.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Ro3 {

namespace {
std::atomic<bool> gScrambling{true};
} // namespace

void SetScrambling(bool on) { gScrambling = on; }

bool IsScramblingOn() { return gScrambling; }

bool IsScrambledType(const char* extension)
{
    if (!gScrambling || extension == nullptr)
        return false;
    static const char* const plain[] = {".exe", ".dll", ".icns", ".plist", ".dylib", ".lum", ".zip"};
    for (const char* candidate : plain)
        if (strcasecmp(extension, candidate) == 0)
            return false;
    return true;
}

const char* GetExtension(const String& path)
{
    // The result points into the text of path, so it is valid only while that string lives
    // unchanged. A path without a dot gives null, which IsScrambledType answers with false, so
    // such a file is written plain.
    const int32_t dot = path.FindLast('.');
    return dot >= 0 ? path.GetText() + dot : nullptr;
}

bool WriteScrambledFile(uint8_t* data, int32_t size, const String& path, const String& target)
{
    String known = path;
    known.ReplaceChar('\\', '/');
    if (IsScrambledType(GetExtension(known))) {
        UpdaterLog("scrambling file " + known);
        ScrambleFileData(known, data, size);
    }
    const String file = target.IsEmpty() ? known : target;
    CreateFoldersForPath(file);
    FILE* stream = std::fopen(file.GetText(), "wb");
    if (stream == nullptr)
        return false;
    const size_t count = size > 0 ? static_cast<size_t>(size) : 0;
    const bool written = count == 0 || std::fwrite(data, 1, count, stream) == count;
    // Buffered bytes may be written out only by fclose, so a full disk can show up here first.
    const bool closed = std::fclose(stream) == 0;
    return written && closed;
}

bool ReadScrambledTextFile(const String& path, String& text)
{
    const int fd = open(path.GetText(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Zeroed so that a failed fstat leaves st_size at 0 and is not logged as a file that is too
    // large.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxScrambledTextFileSize) {
        if (status.st_size > kMaxScrambledTextFileSize)
            UpdaterLog(FormatString("ReadScrambledTextFile: config file too large: %s", path.GetText()));
        close(fd);
        return false;
    }
    std::vector<char> bytes(static_cast<size_t>(status.st_size));
    const size_t done = ReadFully(fd, bytes.data(), bytes.size());
    close(fd);
    // A file that changed size while it was read is read again next time.
    if (done != bytes.size())
        return false;
    ScrambleFileData(path, bytes.data(), static_cast<int64_t>(bytes.size()));
    text = String(static_cast<int32_t>(bytes.size()), bytes.data());
    return true;
}

bool WriteScrambledTextFile(const String& text, const String& path)
{
    std::vector<char> bytes(text.GetText(), text.GetText() + text.GetLength());
    ScrambleFileData(path, bytes.data(), static_cast<int64_t>(bytes.size()));
    // The temporary file lies in the same folder, so the rename stays within one file system and
    // replaces the old file in one step.
    std::string temporary = std::string(path.GetText()) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        UpdaterLog("could not write config file:" + path);
        return false;
    }
    fchmod(fd, 0644);
    // fsync has to come before the rename, or a crash could leave the final name on a file whose
    // bytes never reached the disk.
    const bool written = WriteFully(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.GetText()) != 0) {
        unlink(temporary.c_str());
        UpdaterLog("could not write config file:" + path);
        return false;
    }
    return true;
}

} // namespace Ro3
