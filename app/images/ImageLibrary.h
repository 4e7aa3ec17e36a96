#pragma once
// The one process-wide lock around the image library (DevIL). The library
// keeps global state (the bound image, its settings, its error stack), so
// every sequence of library calls, on any thread, runs inside
// LockImageLibrary / UnlockImageLibrary. The first lock also starts the
// library: it keeps pixel rows top to bottom and may overwrite files.
#include <cstdint>

namespace Ro3 {

class FileIO;
class String;

// Re-entrant for the thread that holds it. Takes the object reference lock
// first and keeps it while the library is held, so that a deletion (which
// runs inside the reference lock) and a loader never wait for each other.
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

// With the lock held: deletes a library image (0: none).
void DeleteLibraryImage(uint32_t id);

// What LoadLibraryImage logs on "imageloader"; each text is a format.
struct LibraryImageTexts {
    const char* start;      // debug; the name
    const char* bytesRead;  // debug, or null for none; the byte count
    const char* unreadable; // the name, then the library's text for a file it cannot open
    const char* unloadable; // the name, then the library's error (or why the bytes were refused)
    const char* refused;    // the name, the width and the height
};

// With the lock held: a new library image, bound, of the file read through
// fileIO (null: nothing can be read); 0 when the file cannot be read or
// DecodeLibraryImage refuses its bytes.
uint32_t LoadLibraryImage(FileIO* fileIO, const String& name, const LibraryImageTexts& texts);

// With the lock held: a new library image, bound, of a picture's bytes, decoded
// as the type its signature says. 0, logged, for bytes that are no PNG or JPEG
// (texts.unloadable), a PNG cut short or damaged or without its header, a JPEG
// without its frame header, a declared size PictureCheck::IsAcceptedSize
// refuses (texts.refused, before anything is decoded), bytes the library cannot
// load, and a decoded size it refuses (texts.refused). Nothing is left behind.
uint32_t DecodeLibraryImage(const uint8_t* bytes, int64_t size, const String& name, const LibraryImageTexts& texts);

} // namespace Ro3
