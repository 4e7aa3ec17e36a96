/*
 * Replaces a file in one step, clears away what interrupted replacements left behind, and puts a
 * damaged file under a new name. WriteAtomically and RemoveStaleTemporaries depend on one naming
 * pattern, built from the constants below, so a change to the name has to reach both. No state is
 * kept between calls. A failing step turns errno into a text for the caller at once, before any
 * cleanup call can change it.
 */
#include "profile/store/ProfileFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

namespace ProfileFile {

namespace {
// Yields a folder that can be opened as it stands: "a/b/c.xml" gives "a/b", "c.xml" gives "." and
// "/c.xml" gives "/". MakeFolders relies on "." and "/" giving themselves back, which ends its
// climb.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Reads errno, so it has to run straight after the failing call.
std::string Reason(const char* step)
{
    return std::string(step) + ": " + std::strerror(errno);
}

// Makes the folder and its missing parents, each 0700.
bool MakeFolders(const std::string& folder, std::string& reason)
{
    struct stat status;
    // Whatever exists at the path counts as present, even a plain file; creating the temporary
    // file below it then fails and reports the reason.
    if (folder.empty() || stat(folder.c_str(), &status) == 0)
        return true;
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent, reason))
        return false;
    // EEXIST is no failure: another process may have made the folder between the stat and this
    // call.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = Reason(("mkdir '" + folder + "'").c_str());
        return false;
    }
    return true;
}

// One write may take only part of the bytes, so the loop goes on from the count reached. A signal
// that interrupts a write (EINTR) only repeats it; after another error errno still holds the cause
// for the caller.
bool WriteAll(int descriptor, const std::string& bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}
} // namespace

namespace {
// The temporary file name WriteAtomically makes: the target's name, ".tmp-"
// and the six characters the system put in place of "XXXXXX".
const char kTemporaryInfix[] = ".tmp-";
// The array's size includes the closing zero, so 6 - 1 gives the 5 visible characters.
const size_t kTemporaryInfixLength = sizeof kTemporaryInfix - 1;
const size_t kTemporaryUniqueLength = 6;

bool IsTemporaryOf(const std::string& fileName, const char* candidate)
{
    const size_t length = std::strlen(candidate);
    // For "ProfileConfig.xml" the length must be 17 + 5 + 6 = 28. Checking it first keeps the
    // comparisons and the loop below inside the candidate.
    if (length != fileName.size() + kTemporaryInfixLength + kTemporaryUniqueLength)
        return false;
    if (fileName.compare(0, fileName.size(), candidate, fileName.size()) != 0)
        return false;
    if (std::strncmp(candidate + fileName.size(), kTemporaryInfix, kTemporaryInfixLength) != 0)
        return false;
    for (size_t i = length - kTemporaryUniqueLength; i < length; ++i) {
        const char c = candidate[i];
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}
} // namespace

int RemoveStaleTemporaries(const std::string& path, int olderThanSeconds)
{
    const size_t slash = path.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    if (fileName.empty())
        return 0;
    DIR* folder = opendir(FolderOf(path).c_str());
    if (folder == nullptr)
        return 0;
    // Entries are examined and removed relative to the opened folder, so both steps act on the
    // folder that is being listed.
    const int folderDescriptor = dirfd(folder);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = readdir(folder)) {
        if (!IsTemporaryOf(fileName, entry->d_name))
            continue;
        struct stat status;
        // A symbolic link is examined itself, not its target, and then drops out below because it
        // is no regular file.
        if (fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(status.st_mode) || status.st_uid != geteuid())
            continue;
        // With a time of 1000 and a limit of 60 seconds, a file changed at 941 stays and one
        // changed at 940 goes.
        if (status.st_mtime > now - olderThanSeconds)
            continue;
        if (unlinkat(folderDescriptor, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(folder);
    return removed;
}

bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& reason)
{
    if (path.empty()) {
        reason = "no file name";
        return false;
    }
    const std::string folder = FolderOf(path);
    if (!MakeFolders(folder, reason))
        return false;
    std::string temporary = path + kTemporaryInfix + "XXXXXX";
    // mkstemp writes the unique characters into the string itself, so "temporary" holds the real
    // name from here on. The file lies beside the target because rename cannot cross file systems.
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) {
        reason = Reason("create temporary file");
        return false;
    }
    bool written = fchmod(descriptor, 0600) == 0;
    if (!written)
        reason = Reason("chmod");
    if (written && !WriteAll(descriptor, bytes)) {
        reason = Reason("write");
        written = false;
    }
    // The bytes must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete contents.
    if (written && fsync(descriptor) != 0) {
        reason = Reason("fsync");
        written = false;
    }
    // close comes first in the condition so that the descriptor is released after an earlier
    // failure too, whose reason is then kept.
    if (close(descriptor) != 0 && written) {
        reason = Reason("close");
        written = false;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        reason = Reason("rename");
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is durable only once the folder itself reached the disk.
    const int folderDescriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // A failure here does not change the answer, since the new file is already in place under its
    // name.
    if (folderDescriptor >= 0) {
        fsync(folderDescriptor);
        close(folderDescriptor);
    }
    return true;
}

bool Exists(const std::string& path)
{
    struct stat status;
    // lstat also finds a symbolic link whose target is missing.
    return !path.empty() && lstat(path.c_str(), &status) == 0;
}

bool MoveAside(const std::string& path, const std::string& stamp, std::string& movedTo, std::string& reason)
{
    // The kept copy holds the player's data as the profile does: the owner's
    // alone, whatever mode the damaged file had. Narrowed before the second
    // name exists, and never through a symbolic link.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // When the file cannot be opened, as with an unreadable file or a symbolic link, the move goes
    // on without touching the mode. O_NONBLOCK keeps the open from waiting on a pipe.
    if (descriptor >= 0) {
        struct stat status;
        if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0777) != 0600 &&
            fchmod(descriptor, 0600) != 0) {
            reason = Reason("chmod");
            close(descriptor);
            return false;
        }
        close(descriptor);
    }
    for (int number = 0; number < 1000; ++number) {
        std::string candidate = path + ".damaged-" + stamp;
        if (number > 0)
            candidate += "-" + std::to_string(number);
        // A hard link never replaces an existing name; the old name then goes.
        if (link(path.c_str(), candidate.c_str()) == 0) {
            // If the old name cannot be removed, the new one is taken back, so the file does not
            // stay under two names.
            if (unlink(path.c_str()) != 0) {
                reason = Reason("unlink");
                unlink(candidate.c_str());
                return false;
            }
            movedTo = candidate;
            return true;
        }
        // The name is taken, so the next number is tried: no suffix first, then "-1" up to "-999".
        if (errno == EEXIST)
            continue;
        // Where hard links are not allowed, a rename that refuses to replace does.
        if (errno == EPERM || errno == EXDEV || errno == EMLINK) {
            if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
                movedTo = candidate;
                return true;
            }
            if (errno == EEXIST)
                continue;
        }
        reason = Reason("move aside");
        return false;
    }
    reason = "no free name";
    return false;
}

std::string TimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    // The text has 8 + 1 + 6 = 15 characters and fits the buffer with its closing zero.
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

} // namespace ProfileFile

} // namespace Ro3
