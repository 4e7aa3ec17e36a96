#pragma once
// Reading and writing the files of the installation (the working folder) by
// the relative paths that packets and version files name. Paths come from the
// network, so every access walks the path one folder at a time from the
// installation and never follows a symbolic link: a link already inside the
// installation can neither lead a read nor a write outside it. Only regular
// files are read (a device or a pipe would never end). New files are written
// under a temporary name in the installation's top folder and renamed into
// place, so that a reader never sees half a file.
#include "core/text/String.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace Ro3 {

// True when the path (with "\" read as "/") names a place inside the
// installation: relative, no drive letter, no empty, "." or ".." part, and no
// control character (bytes below 32 and 127) anywhere.
bool IsSafeInstallPath(const char* path, size_t length);
inline bool IsSafeInstallPath(const std::string& path) { return IsSafeInstallPath(path.data(), path.size()); }

// Opens an installed file for reading: a safe path, no link on the way, a
// regular file. -1 otherwise; size gets the file's size.
int OpenInstalledFile(const std::string& path, int64_t& size);

// A file being written under a temporary name ("<file name>.install-XXXXXX")
// in the installation's top folder, until Commit renames it to its path.
// Destroyed uncommitted, it is removed.
class InstallTemporary {
public:
    InstallTemporary() = default;
    ~InstallTemporary();
    InstallTemporary(const InstallTemporary&) = delete;
    InstallTemporary& operator=(const InstallTemporary&) = delete;
    InstallTemporary(InstallTemporary&& other) noexcept;
    InstallTemporary& operator=(InstallTemporary&& other) noexcept;

    // Makes the temporary file for the installed path, with the mode of a
    // regular file it will replace (0644 when there is none); executable adds
    // the execute bits.
    bool Create(const std::string& path, bool executable);
    bool Write(const uint8_t* bytes, size_t count);
    // Closes the file (the name stays until Commit or Discard); false when it
    // was not open or the close failed.
    bool Close();
    // Closes the file when still open and renames it over its path, creating
    // the folders on the way (none of them a link).
    bool Commit();
    // Removes the temporary file.
    void Discard();
    const std::string& GetName() const { return mName; }

private:
    int mFd = -1;
    std::string mName;
    std::string mPath;
};

// Writes the bytes to the installed path through a temporary file (above).
bool InstallFileBytes(const std::string& path, const uint8_t* bytes, size_t count, bool executable);

// Adds the execute bits to an installed regular file (not a link) that has
// none; true when its mode was changed.
bool MendExecutableMode(const std::string& path);

// True for the names InstallTemporary gives its files.
bool IsInstallTemporaryName(const char* name);
// Removes the temporary files of InstallTemporary in the installation's top
// folder that are ours, regular and last changed before the given time: left
// by an install that was stopped before its rename. The number removed.
int RemoveStaleInstallTemporaries(const timespec& olderThan);

} // namespace Ro3
