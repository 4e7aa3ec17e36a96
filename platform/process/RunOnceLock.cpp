/*
 * Holds the lock as an open descriptor that carries an exclusive flock. Acquire picks the runtime
 * folder, then AcquireIn turns the lock name into a file name, opens that file and tries the lock
 * without waiting. mFd and mPath are set together, only once the lock is taken, and AcquireIn
 * first gives up a lock the object already holds.
 */
#include "platform/process/RunOnceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

namespace {
bool IsFolder(const char* path)
{
    struct stat status {};
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

RunOnceLock::~RunOnceLock() { Release(); }

std::string RunOnceLock::FileNameFor(const std::string& name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string file;
    for (const char c : name) {
        // Unsigned, so that a byte above 0x7F still gives digit indexes from 0 to 15 below.
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '.' || byte == '_' || byte == '-';
        if (plain) {
            file += c;
        } else {
            // '/' is 0x2F and becomes "%2F", so a name cannot lead out of the folder. '%' itself
            // is also written this way, which keeps different names in different files.
            file += '%';
            file += digits[byte >> 4];
            file += digits[byte & 0x0F];
        }
    }
    return file + ".lock";
}

std::string RunOnceLock::ChooseRuntimeFolder(const char* xdgRuntimeDir, const std::string& fallbackParent,
                                             std::string& error)
{
    if (xdgRuntimeDir != nullptr && xdgRuntimeDir[0] == '/' && IsFolder(xdgRuntimeDir))
        return xdgRuntimeDir;
    const std::string folder = fallbackParent + "/ro3-" + std::to_string(getuid());
    // A folder that exists already is normal after the first run; the checks below decide whether
    // it can be used.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return std::string();
    }
    struct stat status {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the folder test
    // below.
    if (lstat(folder.c_str(), &status) != 0) {
        error = "cannot read " + folder + ": " + std::strerror(errno);
        return std::string();
    }
    // The mask 077 picks the rights of group and others: mode 0700 leaves 0 and passes, 0750
    // leaves 050 and is refused.
    if (!S_ISDIR(status.st_mode) || status.st_uid != getuid() || (status.st_mode & 077) != 0) {
        error = folder + " is not a private folder of this user";
        return std::string();
    }
    return folder;
}

std::string RunOnceLock::GetRuntimeFolder(std::string& error)
{
    return ChooseRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), "/tmp", error);
}

RunOnceLock::Result RunOnceLock::Acquire(const std::string& name, std::string& error)
{
    const std::string folder = GetRuntimeFolder(error);
    if (folder.empty())
        return Failed;
    return AcquireIn(folder, name, error);
}

RunOnceLock::Result RunOnceLock::AcquireIn(const std::string& folder, const std::string& name, std::string& error)
{
    Release();
    if (name.empty()) {
        error = "no lock name";
        return Failed;
    }
    const std::string path = folder + "/" + FileNameFor(name);
    int fd;
    do {
        // The flock belongs to the open file, so without O_CLOEXEC a started program would inherit
        // it and could keep the lock after this process ends.
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return Failed;
    }
    int locked;
    do {
        locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        // Kept before close, which may change errno.
        const int reason = errno;
        close(fd);
        if (reason == EWOULDBLOCK)
            return AlreadyHeld;
        error = "cannot lock " + path + ": " + std::strerror(reason);
        return Failed;
    }
    // The file stays when the lock goes: removing it could let a second
    // process lock a new file while a third still holds the old one.
    mFd = fd;
    mPath = path;
    return Acquired;
}

void RunOnceLock::Release()
{
    // Closing the descriptor is what gives the flock back; there is no separate unlock.
    if (mFd >= 0)
        close(mFd);
    mFd = -1;
    mPath.clear();
}

} // namespace Ro3
