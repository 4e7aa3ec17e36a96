/*
 * Reaches files below the working folder through checked relative paths without following links.
 * Reads and writes share one walk: the path is checked as text, its folders are opened one inside
 * the other, and the last part is used relative to the final folder's descriptor. A write goes
 * through Create, Write and Commit of a temporary file in the top folder, whose destructor removes
 * what was not committed. Temporaries that outlive their process are recognised by name and
 * removed by age.
 */
#include "updater/InstalledFiles.h"

#include "platform/process/DescriptorIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Ro3 {

namespace {

// Create builds names from this infix and UniqueText, and IsInstallTemporaryName takes them apart
// again, so the infix, the length and the letters must change in both together.
const char kTemporaryInfix[] = ".install-";
constexpr size_t kTemporaryInfixLength = sizeof kTemporaryInfix - 1;
constexpr size_t kTemporaryUniqueLength = 6;

std::string Normalised(const char* path, size_t length)
{
    std::string result(path, length);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The folder that holds the path's last part, opened part by part from the
// installation without following links (each folder made when create is set
// and it is missing); leaf gets the last part. -1 when a part is no folder of
// its own, or the path is not safe.
int OpenFolderOf(const std::string& rawPath, bool create, std::string& leaf)
{
    if (!IsSafeInstallPath(rawPath))
        return -1;
    const std::string path = Normalised(rawPath.data(), rawPath.size());
    int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t start = 0;
    // For "a/b/c.txt" the loop opens "a", then "b" inside it, and leaves "c.txt" as the leaf. A
    // part that cannot be opened makes folder -1, which ends the loop and is returned.
    for (size_t slash = path.find('/'); folder >= 0 && slash != std::string::npos; slash = path.find('/', start)) {
        const std::string part = path.substr(start, slash - start);
        start = slash + 1;
        int next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST means somebody else made the folder in the meantime. The second open still
            // refuses a link or a plain file of that name.
            if (mkdirat(folder, part.c_str(), 0755) == 0 || errno == EEXIST)
                next = openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        close(folder);
        folder = next;
    }
    leaf = path.substr(start);
    return folder;
}

std::string UniqueText()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Each thread has its own generator, so no lock is needed. The process id goes into the upper
    // 32 bits of the seed, which keeps processes apart.
    static thread_local std::mt19937_64 random(std::random_device{}() ^ uint64_t(getpid()) << 32);
    std::string text(kTemporaryUniqueLength, 'a');
    for (char& c : text)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return text;
}

} // namespace

bool IsSafeInstallPath(const char* raw, size_t length)
{
    if (raw == nullptr || length == 0)
        return false;
    const std::string path = Normalised(raw, length);
    if (path[0] == '/')
        return false;
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127)
            return false;
    }
    // Checks the parts between slashes. "a//b" and "a/" both fail because they contain an empty
    // part, so an accepted path always has a last part to use as file name.
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A ":" makes a drive letter or a stream name of the part elsewhere.
        if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos)
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

int OpenInstalledFile(const std::string& path, int64_t& size)
{
    size = 0;
    std::string leaf;
    const int folder = OpenFolderOf(path, false, leaf);
    if (folder < 0)
        return -1;
    // Not blocking: a pipe would otherwise wait for a writer at the open.
    const int fd = openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(folder);
    if (fd < 0)
        return -1;
    struct stat status {};
    // The type is asked of the open descriptor, not of the path, so the file checked is the very
    // one the caller reads.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    // O_NONBLOCK was only needed for the open; the caller gets a descriptor with ordinary blocking
    // reads.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<int64_t>(status.st_size);
    return fd;
}

InstallTemporary::~InstallTemporary() { Discard(); }

InstallTemporary::InstallTemporary(InstallTemporary&& other) noexcept
    : mFd(other.mFd), mName(std::move(other.mName)), mPath(std::move(other.mPath))
{
    // The source must own nothing afterwards, or its destructor would close the descriptor and
    // remove the file that now belong here. A moved-from string has no certain content, hence the
    // explicit clear.
    other.mFd = -1;
    other.mName.clear();
}

InstallTemporary& InstallTemporary::operator=(InstallTemporary&& other) noexcept
{
    if (this != &other) {
        Discard();
        mFd = other.mFd;
        mName = std::move(other.mName);
        mPath = std::move(other.mPath);
        other.mFd = -1;
        other.mName.clear();
    }
    return *this;
}

bool InstallTemporary::Create(const std::string& path, bool executable)
{
    Discard();
    if (!IsSafeInstallPath(path))
        return false;
    mPath = Normalised(path.data(), path.size());
    // The walk does not create folders here: if one is missing there is no file to replace, and
    // 0644 stays. With executable set, 0644 becomes 0755.
    mode_t mode = 0644;
    std::string leaf;
    const int folder = OpenFolderOf(mPath, false, leaf);
    if (folder >= 0) {
        struct stat existing {};
        if (fstatat(folder, leaf.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode))
            mode = existing.st_mode & 07777;
        close(folder);
    }
    if (executable)
        mode |= 0111;
    const size_t slash = mPath.rfind('/');
    const std::string base = slash == std::string::npos ? mPath : mPath.substr(slash + 1);
    // Only a name already taken is worth another try; any other error ends the loop. For
    // "data/a.txt" the name is "a.txt.install-" plus six characters, without the folder.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + kTemporaryInfix + UniqueText();
        const int fd = openat(AT_FDCWD, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            mFd = fd;
            mName = std::move(name);
            // The file is created with 0600 and gets its real mode here, because the umask trims
            // the mode given to openat but not the one given to fchmod.
            if (fchmod(mFd, mode) == 0)
                return true;
            Discard();
            return false;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool InstallTemporary::Write(const uint8_t* bytes, size_t count)
{
    return mFd >= 0 && (count == 0 || WriteFully(mFd, bytes, count));
}

bool InstallTemporary::Close()
{
    if (mFd < 0)
        return false;
    const bool closed = close(mFd) == 0;
    // The descriptor is given up even when close reports an error, so that no later call closes a
    // number that may be in use again.
    mFd = -1;
    return closed;
}

bool InstallTemporary::Commit()
{
    if (mName.empty() || (mFd >= 0 && !Close()))
        return false;
    std::string leaf;
    // The target's folders are made only now, so an install given up earlier leaves no new empty
    // folders behind.
    const int folder = OpenFolderOf(mPath, true, leaf);
    // A rename replaces a link at the place itself and never writes through it.
    const bool done = folder >= 0 && renameat(AT_FDCWD, mName.c_str(), folder, leaf.c_str()) == 0;
    if (folder >= 0)
        close(folder);
    if (done)
        mName.clear();
    else
        Discard();
    return done;
}

void InstallTemporary::Discard()
{
    if (mFd >= 0) {
        close(mFd);
        mFd = -1;
    }
    if (!mName.empty()) {
        unlinkat(AT_FDCWD, mName.c_str(), 0);
        mName.clear();
    }
}

bool MendExecutableMode(const std::string& path)
{
    std::string relative = path;
    // IsSafeInstallPath refuses "." parts, so a leading "./" has to go first: "./game" becomes
    // "game".
    while (relative.compare(0, 2, "./") == 0)
        relative.erase(0, 2);
    std::string leaf;
    const int folder = OpenFolderOf(relative, false, leaf);
    if (folder < 0)
        return false;
    const int fd = openat(folder, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(folder);
    if (fd < 0)
        return false;
    struct stat status {};
    bool mended = false;
    // One execute bit is enough to leave the mode alone: 0644 becomes 0755, while 0744 stays and
    // gives false.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0111) == 0)
        mended = fchmod(fd, (status.st_mode & 07777) | 0111) == 0;
    close(fd);
    return mended;
}

bool InstallFileBytes(const std::string& path, const uint8_t* bytes, size_t count, bool executable)
{
    InstallTemporary file;
    return file.Create(path, executable) && file.Write(bytes, count) && file.Commit();
}

bool IsInstallTemporaryName(const char* name)
{
    const size_t length = std::strlen(name);
    // Infix and random text take 9 + 6 = 15 characters, and at least one of the file's own name
    // must come before them. "a.install-Ab12Cd" has 16, so its infix is looked for at index 1.
    if (length <= kTemporaryInfixLength + kTemporaryUniqueLength)
        return false;
    const size_t infix = length - kTemporaryUniqueLength - kTemporaryInfixLength;
    if (std::strncmp(name + infix, kTemporaryInfix, kTemporaryInfixLength) != 0)
        return false;
    for (size_t i = length - kTemporaryUniqueLength; i < length; ++i) {
        if (!IsLetterOrDigit(name[i]))
            return false;
    }
    return true;
}

int RemoveStaleInstallTemporaries(const timespec& olderThan)
{
    DIR* folder = opendir(".");
    if (folder == nullptr)
        return 0;
    const int folderFd = dirfd(folder);
    int removed = 0;
    while (const dirent* entry = readdir(folder)) {
        if (!IsInstallTemporaryName(entry->d_name))
            continue;
        struct stat status {};
        if (fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(status.st_mode) || status.st_uid != geteuid())
            continue;
        // Seconds decide first and nanoseconds break a tie. A file changed exactly at the given
        // time stays.
        const bool older = status.st_mtim.tv_sec < olderThan.tv_sec ||
                           (status.st_mtim.tv_sec == olderThan.tv_sec && status.st_mtim.tv_nsec < olderThan.tv_nsec);
        if (older && unlinkat(folderFd, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(folder);
    return removed;
}

} // namespace Ro3
