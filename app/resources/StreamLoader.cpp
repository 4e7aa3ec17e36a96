/*
 * Reads a scene file part by part and keeps its root objects for the owner. Start creates the
 * loader and either calls Run directly or queues it as a task; Run calls Load, drops the part
 * group and publishes the result. A failure sets the loaded flag too, so the owner stops waiting
 * and has to ask HasFailed as well.
 */
#include "app/resources/StreamLoader.h"

#include "app/tasks/TaskManager.h"
#include "core/objects/StreamGroup.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StreamLoader, "Ro3.StreamLoader", Object);

StreamLoader::StreamLoader(const Ptr<FileIO>& fileAccess, const String& path)
    : mFileAccess(fileAccess), mLoaded(false), mFailed(false), mRoots(0, 1)
{
    SplitPath(path, mDirectory, mFileName);
}

StreamLoader::~StreamLoader() = default;

void StreamLoader::SplitPath(const String& path, String& directory, String& fileName)
{
    const char* text = path.GetText();
    int32_t separator = -1;
    for (int32_t i = 0; i < path.GetLength(); ++i)
        if (text[i] == '/' || text[i] == '\\')
            separator = i;
    // The second argument is the index of the last character taken: "data/a/b" has its last
    // separator at 6, so characters 0 to 5 give "data/a". With the separator at 0 the directory
    // stays empty.
    directory = separator > 0 ? path.Mid(0, separator - 1) : String();
    fileName = separator >= 0 ? path.MidFrom(separator + 1) : path;
}

String StreamLoader::GetFilePath() const { return mDirectory + "/" + mFileName; }

String StreamLoader::GetPartPath(const String& partName) const
{
    // Content paths are relative to the search paths, and the file access
    // refuses a leading '/': a loader without a directory reads the bare name.
    if (mDirectory.IsEmpty())
        return partName + ".wmof";
    return mDirectory + "/" + partName + ".wmof";
}

void StreamLoader::Start(Ptr<StreamLoader>& loader, const Ptr<FileIO>& fileAccess, const String& path,
                         TaskManager* taskManager)
{
    // The caller's pointer takes its reference before the load begins; otherwise the temporary one
    // in Run would be the last, and the loader would be gone when Run returns.
    loader = new StreamLoader(fileAccess, path);
    if (taskManager == nullptr) {
        Run(loader.Get());
        return;
    }
    if (taskManager->AddTask(&StreamLoader::Run, loader.Get(), 0) == 0) {
        // Nothing would ever finish the load: its owner must not wait for it.
        LogError("StreamLoader for '%s': loading failed", loader->mFileName.GetText());
        loader->mFailed.store(true, std::memory_order_release);
        loader->mLoaded.store(true, std::memory_order_release);
    }
}

bool StreamLoader::Load()
{
    if (mFileName.IsEmpty()) {
        // A path that ends in a separator names no file: nothing to load is no success.
        LogError("could not load stream '%s', dir '%s'", mFileName.GetText(), mDirectory.GetText());
        return false;
    }
    mGroup = std::make_unique<StreamGroup>(mFileName);
    String partName = mFileName;
    while (!partName.IsEmpty()) {
        uint8_t* bytes = nullptr;
        int32_t size = 0;
        // LoadPart overwrites partName with the next part to read, empty when none is left, so the
        // messages need this copy.
        const String loading = partName;
        bool loaded = mFileAccess && mFileAccess->Load(GetPartPath(loading), bytes, size);
        if (loaded)
            loaded = mGroup->LoadPart(bytes, size, partName);
        // Frees the buffer whether or not the part loaded, and null is allowed here. The group
        // must not need the bytes after LoadPart returns.
        delete[] bytes;
        if (!loaded) {
            LogError("could not load stream '%s', dir '%s'", loading.GetText(), mDirectory.GetText());
            return false;
        }
        LogDebug("loaded %s", loading.GetText());
    }
    if (!mGroup->LinkAll()) {
        LogError("could not link stream '%s'", mFileName.GetText());
        return false;
    }
    const int32_t rootCount = mGroup->GetRootObjectCount();
    mRoots.Reserve(rootCount, false);
    for (int32_t i = 0; i < rootCount; ++i)
        mRoots.Append(Ptr<Object>(mGroup->GetRootObject(i)));
    return true;
}

bool StreamLoader::Run(Object* object)
{
    if (object == nullptr || !object->IsDerived(TYPE))
        return false;
    Ptr<StreamLoader> loader(static_cast<StreamLoader*>(object));
    LogDebugTo(gLogLoading, "loading stream %s", loader->mFileName.GetText());
    const bool result = loader->Load();
    // The roots keep the loaded objects alive; a failed load's objects go with
    // the group.
    loader->mGroup.reset();
    if (!result) {
        LogError("StreamLoader for '%s': loading failed", loader->mFileName.GetText());
        loader->mFailed.store(true, std::memory_order_release);
    }
    // Comes after the roots, the group's release and the failed flag, since a thread that reads
    // true here may use them at once.
    loader->mLoaded.store(true, std::memory_order_release);
    return result;
}

} // namespace Ro3
