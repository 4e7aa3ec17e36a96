#pragma once
// The file access through which every content file is read: an ordered list of
// search paths on disk (some holding files stored scrambled) and the content
// archives, opened on first use and kept for the life of the file access. A path
// that contains ".pak" with something after it is served from that archive
// ("tracks.pak/hill/scene.wmof" is the entry "hill/scene.wmof" of "tracks.pak").
//
// Content paths are relative to the search paths; a path that is absolute or has a
// ".." component is refused with a log line, so that names from outside (server
// answers, profile entries, texts after token replacement) cannot reach files
// outside the content folders.
#include "core/containers/Array.h"
#include "core/files/ArchiveFileStream.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <mutex>

namespace Ro3 {

struct SearchPath {
    String path;           // ends with "/" by convention
    uint8_t descramble = 0; // files found here are stored scrambled
    uint8_t secondFlag = 0; // kept with the record, not consulted by file access
};

class FileIO : public Object {
    RO3_DECLARE_RTTI
public:
    FileIO();
    ~FileIO() override;

    // Appends a search path, with every '\\' turned into '/'. Search paths come
    // from the platform and the command line; they are trusted as given.
    void AddSearchPath(const String& path, bool descramble, bool secondFlag);
    int32_t GetSearchPathQuantity() const { return mSearchPaths.GetQuantity(); }
    const SearchPath* GetSearchPath(int32_t index) const { return mSearchPaths.At(index); }

    // The first search path under which something of that name exists: the joined
    // path (with '/' separators) and that search path's descramble flag.
    bool FindFile(const String& relativePath, String& fullPath, bool& descramble) const;
    bool Exists(const String& relativePath) const;
    // The size in bytes of what Load would read for that path, without reading
    // it (an archive entry's size comes from the archive's table); false when
    // Load would find nothing. Lets a reader refuse a file too large for it
    // before its bytes are read.
    bool GetSize(const String& path, int64_t& size);

    // The whole file in a new buffer (delete[] frees it), from an archive or the
    // first search path that has it; files of a descrambling search path are
    // descrambled in place, keyed by the path exactly as given here.
    bool Load(const String& path, uint8_t*& buffer, int32_t& size);
    // The object's own stream loading stays callable beside the file loading.
    using Object::Load;

    // The archive of that path, opened (and kept) on first use. An archive that
    // fails to load stays open with no entries and is not tried again.
    Ptr<ArchiveFileStream> OpenArchive(const String& archivePath);
    int32_t GetArchiveQuantity();
    // Releases every open archive.
    void CloseArchives();

    // The halves of an archive path: everything up to and including the first
    // ".pak", and everything after the one separator behind it. Empty halves when
    // the path runs through no archive.
    static String GetArchivePath(const String& path);
    static String GetArchiveInnerPath(const String& path);
    // False for an absolute path (leading '/' or '\\', or a drive such as "c:") or one
    // with a ".." component.
    static bool IsContentPath(const String& path);

    static Object* FactoryNew();
    static void RegisterFactory();

private:
    Array<SearchPath> mSearchPaths;
    Array<Ptr<ArchiveFileStream>> mArchives;
    // Guards the archive list: the main thread and the loading thread may ask for
    // the same archive for the first time at once.
    std::recursive_mutex mArchiveLock;
};

} // namespace Ro3
