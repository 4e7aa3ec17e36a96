#pragma once
// File steps of the profile store that must not lose the player's file: an
// atomic replacement (temporary file beside the target, flushed, renamed over
// it, the folder flushed) and moving a damaged file aside under a free name.
#include <string>

namespace Ro3 {

namespace ProfileFile {

// Replaces the file with the bytes; missing folders are made (0700), the file
// is readable by its owner only (0600). False with the reason when any step
// fails; the old file then stays whole and no temporary file is left.
bool WriteAtomically(const std::string& path, const std::string& bytes, std::string& reason);

// Removes the temporary files an earlier save left beside the file when it was
// stopped before its rename: regular files of this user named
// "<file name>.tmp-" and six letters or digits, last changed more than
// olderThanSeconds ago (a younger one may belong to a save still running).
// Nothing else in the folder is touched. Answers how many were removed.
int RemoveStaleTemporaries(const std::string& path, int olderThanSeconds);

// Whether anything exists at the path (a file that cannot be read included).
bool Exists(const std::string& path);

// Renames the file to the first free name of "<path>.damaged-<stamp>",
// "<path>.damaged-<stamp>-1", ...; never replaces a file. A regular file is
// made readable by its owner only (0600) first. The name taken is returned;
// false with the reason when it cannot be moved.
bool MoveAside(const std::string& path, const std::string& stamp, std::string& movedTo, std::string& reason);

// The local time as "yyyymmdd-hhmmss".
std::string TimeStamp();

} // namespace ProfileFile

} // namespace Ro3
