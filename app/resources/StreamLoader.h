#pragma once
// Loads a scene file (".wmof") with every part it references through external
// references, from the file access, either at once or as a task on the task
// manager's worker thread while the main thread goes on drawing. Its owner
// polls IsLoaded and then takes the top-level objects of the root part.
#include "core/containers/Array.h"
#include "core/files/FileIO.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <atomic>
#include <memory>

namespace Ro3 {

class StreamGroup;
class TaskManager;

class StreamLoader : public Object {
    RO3_DECLARE_RTTI
public:
    // Holds the file access; the path is split at its last '/' or '\\'.
    StreamLoader(const Ptr<FileIO>& fileAccess, const String& path);
    ~StreamLoader() override;

    // Creates the loader for the path and hands it out. With a task manager
    // the load is queued there (priority 0; the task holds a reference of its
    // own), otherwise it runs at once on the calling thread.
    static void Start(Ptr<StreamLoader>& loader, const Ptr<FileIO>& fileAccess, const String& path,
                      TaskManager* taskManager);
    // The task: loads and links every part, keeps the roots and sets the flags.
    static bool Run(Object* loader);
    // The directory (everything before the last '/' or '\\', empty when there is
    // none or it is the first character) and the file name after it.
    static void SplitPath(const String& path, String& directory, String& fileName);

    // True once Run has finished, whether or not it succeeded.
    bool IsLoaded() const { return mLoaded.load(std::memory_order_acquire); }
    bool HasFailed() const { return mFailed.load(std::memory_order_acquire); }
    // The top-level objects of the root part; read only once IsLoaded holds.
    const Array<Ptr<Object>>& GetRoots() const { return mRoots; }
    // Directory + "/" + file name.
    String GetFilePath() const;
    const String& GetFileName() const { return mFileName; }
    const String& GetDirectory() const { return mDirectory; }

private:
    bool Load();
    // The file access path of a part: the part's name with ".wmof" in the directory.
    String GetPartPath(const String& partName) const;

    String mFileName;
    String mDirectory;
    Ptr<FileIO> mFileAccess;
    std::unique_ptr<StreamGroup> mGroup;
    // Written once by whichever thread runs the load, the loaded flag last, and
    // polled by the main thread: the roots are complete once it reads loaded.
    std::atomic<bool> mLoaded;
    std::atomic<bool> mFailed;
    Array<Ptr<Object>> mRoots;
};

} // namespace Ro3
