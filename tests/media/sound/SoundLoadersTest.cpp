/*
 * Follows a sample's bytes from a file to the renderer and checks which files are turned away on
 * the way. A recording renderer is set up over a temporary folder, a source is bound to it, and
 * Update is run, because loading happens there and not at the binding. The journal then shows
 * under "load" what arrived, while the log shows why nothing did. Init has to come before the
 * first Update, or no load is attempted.
 */
#include "media/sound/SoundLoaders.h"

#include "core/system/LogCategories.h"
#include "media/sound/SoundSource.h"
#include "media/sound/SoundTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace SoundLoadersTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(SoundLoaders, MissingFileIsLoggedOnceAndNeverLoads)
{
    TempFolder folder;
    RecordingSoundRenderer renderer(folder);
    renderer.Init(-1);
    LogCapture log;
    Ptr<Sound::Sample> sample(Sound::CreateSample(&renderer, String("gone.wav")));
    // Three updates give a failed read the chance to be logged again; the count of 1 below shows
    // that it is not.
    for (double now : {0.1, 0.2, 0.3})
        renderer.Update(now);
    EXPECT_EQ(log.Count("SampleLoader::LoadSound: can not read file 'gone.wav'"), 1);
    EXPECT_FALSE(renderer.IsSourceLoaded(sample.Get()));
    EXPECT_TRUE(renderer.Entries("load").empty());
}

TEST(SoundLoaders, EmptyFileIsNotPassedOn)
{
    TempFolder folder;
    folder.Write("empty.wav", std::vector<uint8_t>());
    RecordingSoundRenderer renderer(folder);
    renderer.Init(-1);
    LogCapture log;
    Ptr<Sound::Sample> sample(Sound::CreateSample(&renderer, String("empty.wav")));
    renderer.Update(0.1);
    EXPECT_TRUE(log.Contains("SampleLoader::LoadSound: file is 0 bytes long 'empty.wav'"));
    EXPECT_TRUE(renderer.Entries("load").empty());
    EXPECT_FALSE(renderer.IsSourceLoaded(sample.Get()));
}

TEST(SoundLoaders, ReadFileReachesTheRendererAndIsDone)
{
    TempFolder folder;
    folder.Write("sfx/hit.wav", SampleBytes());
    RecordingSoundRenderer renderer(folder);
    renderer.Init(-1);
    // The success message is written at info level in the sound category, so the capture is opened
    // for exactly that.
    LogCapture log(gLogSound, LOG_INFO);
    Ptr<Sound::Sample> sample(Sound::CreateSample(&renderer, String("sfx/hit.wav")));
    renderer.Update(0.1);
    EXPECT_EQ(renderer.Entries("load"), std::vector<std::string>{"load 8 bytes"});
    EXPECT_TRUE(log.Contains("SampleLoader::LoadSound: sound sfx/hit.wav with 8 bytes loaded"));
    EXPECT_TRUE(renderer.IsSourceLoaded(sample.Get()));
    EXPECT_EQ(renderer.GetLoadedSamples(), 1);
}

TEST(SoundLoaders, DiskSamplesReadTheDiskByRelativeNamesOnly)
{
    TempFolder folder;
    // The file lies in the working directory, outside the TempFolder, so the process id keeps test
    // runs side by side from sharing it.
    const std::string name = "ro3-sound-disk-" + std::to_string(getpid()) + ".wav";
    // A folder beside the file, so that a path stepping out of it and back
    // names a file that exists.
    const std::string step = "ro3-sound-step-" + std::to_string(getpid());
    // The folder holds a file of the same name with 3 bytes, the disk one with 10. An entry "load
    // 3 bytes" would mean that loadFromDisk was ignored.
    folder.Write(name, std::vector<uint8_t>(3, 1));
    {
        std::ofstream disk(name, std::ios::binary);
        disk.write("0123456789", 10);
    }
    std::filesystem::create_directory(step);
    ASSERT_TRUE(std::filesystem::exists(step + "/../" + name));
    struct Case {
        std::string path;
        const char* entry;
    };
    // A null entry means that nothing may be loaded. A plain relative name and a leading "./" are
    // read, while a ".." step with either kind of slash and an absolute path are refused although
    // the file exists.
    const Case cases[] = {{name, "load 10 bytes"},
                          {"./" + name, "load 10 bytes"},
                          {step + "/../" + name, nullptr},
                          {step + "\\..\\" + name, nullptr},
                          {std::filesystem::absolute(name).string(), nullptr}};
    for (const Case& c : cases) {
        RecordingSoundRenderer renderer(folder);
        renderer.Init(-1);
        Ptr<Sound::Sample> sample(new Sound::Sample());
        sample->fileName = String(c.path.c_str());
        sample->loadFromDisk = true;
        renderer.Bind(sample.Get());
        renderer.Update(0.1);
        if (c.entry != nullptr)
            EXPECT_EQ(renderer.Entries("load"), std::vector<std::string>{c.entry}) << c.path;
        else
            EXPECT_TRUE(renderer.Entries("load").empty()) << c.path;
    }
    std::filesystem::remove(name);
    std::filesystem::remove(step);
}

TEST(SoundLoaders, StreamSourcesGetALoaderThatNeverLoads)
{
    TempFolder folder;
    folder.Write("long.ogg", SampleBytes());
    RecordingSoundRenderer renderer(folder);
    renderer.Init(-1);
    Ptr<Sound::StreamSource> stream(new Sound::StreamSource());
    stream->fileName = String("long.ogg");
    renderer.Bind(stream.Get());
    renderer.Update(0.1);
    SourceRecord* record = renderer.FindSourceRecord(stream.Get());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->loader);
    EXPECT_TRUE(record->loader->IsExactly(Sound::TobStreamLoader::TYPE));
    EXPECT_FALSE(record->loader->IsDone());
    // BeginLoad reports success even when called by hand, yet the source stays unloaded and no
    // bytes reach the renderer.
    EXPECT_TRUE(static_cast<Sound::TobStreamLoader*>(record->loader.Get())->BeginLoad());
    EXPECT_FALSE(renderer.IsSourceLoaded(stream.Get()));
    EXPECT_TRUE(renderer.Entries("load").empty());
}

} // namespace SoundLoadersTestLocal
