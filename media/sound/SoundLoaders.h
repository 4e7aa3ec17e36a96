#pragma once
// The loaders the sound renderer asks for when a bound source must be loaded:
// a sample loader reads the whole sound file and hands the bytes to the
// renderer; a stream loader is made but loads nothing.
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "core/text/String.h"

namespace Ro3 {

class FileIO;
class SoundRenderer;
struct SourceRecord;

namespace Sound {

class Loader : public SceneObject {
    RO3_DECLARE_RTTI
public:
    Loader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess);
    ~Loader() override;

    virtual bool IsStarted() const { return mStarted; }
    virtual bool IsDone() const { return mDone; }

    SourceRecord* GetSourceRecord() const { return mSourceRecord; }
    SoundRenderer* GetRenderer() const { return mRenderer; }

protected:
    SourceRecord* mSourceRecord;
    SoundRenderer* mRenderer;
    bool mStarted;
    bool mDone;
    Ptr<FileIO> mFileAccess;
};

class SampleLoader : public Loader {
    RO3_DECLARE_RTTI
public:
    SampleLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess);

    // Reads the whole file (from the disk when the source says so, else
    // through the file access) and passes a non-empty one to the renderer.
    // Names read from the disk must be relative and free of "..".
    bool LoadSound(const String& path);
    // The load itself: a sample's file.
    void Load();
    using SceneObject::Load;
};

class SndStreamLoader : public Loader {
    RO3_DECLARE_RTTI
public:
    SndStreamLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess);
};

class TobSampleLoader : public SampleLoader {
    RO3_DECLARE_RTTI
public:
    TobSampleLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess);
};

class TobStreamLoader : public SndStreamLoader {
    RO3_DECLARE_RTTI
public:
    TobStreamLoader(SourceRecord* record, SoundRenderer* renderer, FileIO* fileAccess);
    // Hands the record to the renderer's stream loading; nothing calls it.
    virtual bool BeginLoad();
};

} // namespace Sound

// Makes the renderer's loaders; sample loads run at once on the caller's thread.
class SoundLoaderDelegate {
public:
    explicit SoundLoaderDelegate(FileIO* fileAccess);
    virtual ~SoundLoaderDelegate();

    virtual Ptr<Sound::Loader> CreateSampleLoader(SourceRecord* record, SoundRenderer* renderer);
    virtual Ptr<Sound::Loader> CreateStreamLoader(SourceRecord* record, SoundRenderer* renderer);

private:
    Ptr<FileIO> mFileAccess;
};

} // namespace Ro3
