#pragma once
// The one process-wide lock around the image library (DevIL). The library
// keeps global state (the bound image, its settings, its error stack), so
// every sequence of library calls, on any thread, runs inside
// LockImageLibrary / UnlockImageLibrary. The first lock also starts the
// library: it keeps pixel rows top to bottom and may overwrite files.
namespace Ro3 {

// Re-entrant for the thread that holds it.
void LockImageLibrary();
void UnlockImageLibrary();

// Takes the lock for the life of the guard.
class ImageLibraryGuard {
public:
    ImageLibraryGuard() { LockImageLibrary(); }
    ~ImageLibraryGuard() { UnlockImageLibrary(); }
    ImageLibraryGuard(const ImageLibraryGuard&) = delete;
    ImageLibraryGuard& operator=(const ImageLibraryGuard&) = delete;
};

// Takes every pending library error and logs "%d: %s" (code and the library's
// text) as an error on "imageloader". Call it with the lock held.
void LogImageLibraryErrors();

// Whether this thread holds the lock now (for checks and tests).
bool IsImageLibraryLockedByThisThread();

} // namespace Ro3
