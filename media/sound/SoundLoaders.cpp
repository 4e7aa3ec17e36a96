/*
 * Brings the bytes of a sample from a file to the sound renderer. The delegate makes a loader for
 * a source record; for a sample it also runs the load before returning, so the caller gets a
 * loader that has already succeeded or failed, as IsDone tells. The source chooses between the
 * disk and the file access, and disk paths are checked first. Stream loaders are only constructed
 * here.
 */
#include "media/sound/SoundLoaders.h"

#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/sound/SoundRenderer.h"
#include "media/sound/SoundSource.h"

#include <string>

namespace Ro3 {
namespace Sound {

RO3_IMPLEMENT_RTTI(Loader, "Sound.Loader", SceneObject);
RO3_IMPLEMENT_RTTI(SampleLoader, "Sound.SampleLoader", Loader);
RO3_IMPLEMENT_RTTI(SndStreamLoader, "Sound.SndStreamLoader", Loader);
RO3_IMPLEMENT_RTTI(TobSampleLoader, "Sound.TobSampleLoader", SampleLoader);
RO3_IMPLEMENT_RTTI(TobStreamLoader, "Sound.TobStreamLoader", SndStreamLoader);

namespace {

// A disk path from a content file stays below the working folder.
bool IsSafeDiskPath(const String& path)
{
    const std::string text(path.GetText(), static_cast<size_t>(path.GetLength()));
    // Refuses empty paths, paths that start at a root, and any colon, which covers drive letters.
    if (text.empty() || text[0] == '/' || text[0] == '\\' || text.find(':') != std::string::npos)
        return false;
    size_t begin = 0;
    // The bound includes the size, so the empty part after a trailing separator is compared too,
    // which is valid for both string calls.
    while (begin <= text.size()) {
        size_t end = text.find_first_of("/\\", begin);
        if (end == std::string::npos)
            end = text.size();
        // Only a whole part equal to ".." is refused: "a/../b" fails, while "a..b/c" passes.
        if (text.compare(begin, end - begin, "..") == 0)
            return false;
        begin = end + 1;
    }
    return true;
}

} // namespace

Loader::Loader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess)
    : mSourceRecord(record), mRenderer(renderer), mStarted(false), mDone(false), mFileAccess(fileAccess)
{
}

Loader::~Loader() = default;

SampleLoader::SampleLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess)
    : Loader(record, renderer, fileAccess)
{
}

bool SampleLoader::LoadSound(const String& path)
{
    if (mRenderer == nullptr || mSourceRecord == nullptr || mSourceRecord->source == nullptr)
        return false;
    const Source* source = mSourceRecord->source;
    // The type test comes first because the cast itself checks nothing; a source that is not a
    // sample goes through the file access.
    const bool fromDisk = source->IsDerived(Sample::TYPE) && static_cast<const Sample*>(source)->loadFromDisk;
    // Starts null so that the delete on the failure path is valid when nothing was read.
    uint8_t* bytes = nullptr;
    int32_t count = 0;
    bool read = false;
    if (fromDisk) {
        if (!IsSafeDiskPath(path))
            LogError("SampleLoader::LoadSound: refused disk path '%s'", path.GetText());
        else
            read = LoadFile(path, bytes, count);
    } else if (mFileAccess) {
        read = mFileAccess->Load(path, bytes, count);
    }
    if (read && count > 0) {
        LogInfoTo(gLogSound, "SampleLoader::LoadSound: sound %s with %d bytes loaded", path.GetText(), count);
        // The buffer belongs to this method and is freed right after the call, so the renderer
        // must not keep the pointer.
        mRenderer->LoadSampleFromMemory(mSourceRecord, bytes, count);
        delete[] bytes;
        mDone = true;
        return true;
    }
    // Reached by a failed read and by an empty file; the read flag tells the two apart for the
    // log.
    delete[] bytes;
    if (read)
        LogError("SampleLoader::LoadSound: file is 0 bytes long '%s'", path.GetText());
    else
        LogError("SampleLoader::LoadSound: can not read file '%s'", path.GetText());
    return false;
}

void SampleLoader::Load()
{
    // Holds a reference for the length of the load, so the loader survives if the renderer drops
    // its own meanwhile. CreateSampleLoader already has a Ptr when it calls this.
    Ptr<Loader> holder(this);
    if (mSourceRecord == nullptr || mSourceRecord->source == nullptr)
        return;
    if (mSourceRecord->source->IsDerived(Sample::TYPE))
        LoadSound(static_cast<const Sample*>(mSourceRecord->source)->fileName);
}

SndStreamLoader::SndStreamLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess)
    : Loader(record, renderer, fileAccess)
{
}

TobSampleLoader::TobSampleLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess)
    : SampleLoader(record, renderer, fileAccess)
{
}

TobStreamLoader::TobStreamLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess)
    : SndStreamLoader(record, renderer, fileAccess)
{
}

bool TobStreamLoader::BeginLoad()
{
    // True means only that the record was handed on; mDone is not touched.
    if (mRenderer == nullptr || mSourceRecord == nullptr)
        return false;
    mRenderer->LoadStream(mSourceRecord);
    return true;
}

} // namespace Sound

SoundLoaderDelegate::SoundLoaderDelegate(FileIO* fileAccess) : mFileAccess(fileAccess) {}

SoundLoaderDelegate::~SoundLoaderDelegate() = default;

// A failed load still returns a loader, so the result has to be judged by IsDone and not by a null
// test.
Ptr<Sound::Loader> SoundLoaderDelegate::CreateSampleLoader(SourceRecord* record, SoundRenderer* renderer)
{
    Ptr<Sound::TobSampleLoader> loader(new Sound::TobSampleLoader(record, renderer, mFileAccess.Get()));
    loader->Load();
    return Ptr<Sound::Loader>(loader.Get());
}

Ptr<Sound::Loader> SoundLoaderDelegate::CreateStreamLoader(SourceRecord* record, SoundRenderer* renderer)
{
    return Ptr<Sound::Loader>(new Sound::TobStreamLoader(record, renderer, mFileAccess.Get()));
}

} // namespace Ro3
