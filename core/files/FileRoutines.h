#pragma once
// Plain file routines that work on the disk directly, beneath the file access
// (FileIO). Paths may be written with '/' or '\\'; each routine turns them into
// the platform's separator ('/') before it touches the disk. The platform system
// offers LoadFile and SaveFile as System::Load and System::SaveFile.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <cstdio>

namespace Ro3 {

// The path with every '\\' turned into '/', the separator of the disk.
String NormalizePath(const String& path);

// The whole file in a new buffer (delete[] frees it; at least one byte even for an
// empty file). A missing file gives null, size -1 and the debug line
// "System::Load(%s) file does not exist"; a file that cannot be opened gives null,
// size 0 and "System::Load(%s) Fopen() failed"; a short read or failed close gives
// null, size 0 and no line. Files of 2 GiB or more are refused like unreadable ones.
bool LoadFile(const String& path, uint8_t*& buffer, int32_t& size);

// Writes the whole buffer, creating every missing folder of the path first; false
// for null bytes, a length of 0 or less, or any failure to write or close.
bool SaveFile(const String& path, const void* bytes, int32_t length);

// Appends in binary mode; false for null bytes, a length of 0 or less, a file that
// cannot be opened, a short write or a failed close.
bool AppendFile(const String& path, const void* bytes, int32_t length);

// fopen on the normalised path; null when it fails. The caller closes the file.
FILE* OpenFile(const String& path, const char* mode);

// Size in bytes, -1 when nothing exists there; sizes beyond 32 bits are reported
// as the largest 32-bit value.
int32_t GetFileSize(const String& path);

// Last modification time in seconds since 1970, or -1 when nothing exists there.
int64_t GetFileTime(const String& path);

// True when the file was removed (folders are not).
bool DeleteFile(const String& path);

// Appends directory + name for every file of the folder whose name matches the
// wildcard pattern ('*' and '?', letter case ignored; "*.*" matches every name), in
// name order. Hidden entries (names beginning with '.') and entries that are neither
// files nor folders are skipped. With recurse, every matching folder is listed the
// same way. False when nothing in the folder matches (or it cannot be read).
bool ListFiles(const String& directory, const String& pattern, Array<String>& files, bool recurse);

} // namespace Ro3
