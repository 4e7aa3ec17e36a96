/*
 * Loads scenes that are split over several object files and checks the roots, the links between
 * the files, the log lines and the objects left alive. WriteThreePartScene produces the files,
 * StreamLoader::Start reads them back, at once when its task manager is null or else as a task,
 * and ExpectThreePartRoots checks the linked result. The failure test damages one file of the same
 * scene or uses a bad path. Live object counts are taken after the writing helper has returned, so
 * that its own objects do not distort them.
 */
#include "app/resources/StreamLoader.h"

#include "app/tasks/TaskManager.h"
#include "core/files/FileIO.h"
#include "core/objects/StreamGroup.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"
#include "support/ObjectFileSamples.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace StreamLoaderTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// The lines of the capture that contain the text, in order.
std::vector<std::wstring> LinesWith(const LogCapture& log, const std::wstring& text)
{
    std::vector<std::wstring> found;
    for (const std::wstring& line : log.Lines())
        if (line.find(text) != std::wstring::npos)
            found.push_back(line);
    return found;
}

// Writes a scene of three files into folder/dir: "scene" holds three holders,
// of "gate" in part "track", of "flag" in part "props" and of "gate" again.
void WriteThreePartScene(const TempFolder& folder, const std::string& dir)
{
    Ptr<SampleNode> gate(new SampleNode());
    gate->SetName("gate");
    gate->count = 5;
    Ptr<SampleNode> flag(new SampleNode());
    flag->SetName("flag");
    flag->count = 6;
    // The first and third holders share one gate object, which lets the loading side show that a
    // shared object stays shared.
    const struct {
        const char* name;
        SampleNode* held;
        const char* part;
    } holders[] = {{"first", gate.Get(), "track"}, {"second", flag.Get(), "props"}, {"third", gate.Get(), "track"}};
    StreamGroup group("scene");
    for (const auto& entry : holders) {
        Ptr<SampleHolder> holder(new SampleHolder());
        holder->SetName(entry.name);
        holder->held = entry.held;
        holder->heldPart = entry.part;
        group.InsertRoot(holder.Get());
    }
    // The parts must be collected before they can be counted: the root part scene plus track and
    // props make 3, as the two references into track share one part. A failed ASSERT here leaves
    // only this helper, not the calling test.
    ASSERT_TRUE(group.CollectParts());
    ASSERT_EQ(group.GetPartQuantity(), 3);
    for (int32_t i = 0; i < group.GetPartQuantity(); ++i) {
        uint8_t* bytes = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(group.GetStream(group.GetPartName(i))->Save(bytes, size));
        folder.Write(dir + "/" + group.GetPartName(i).GetText() + ".wmof", std::vector<uint8_t>(bytes, bytes + size));
        // Save hands over an array that the caller must delete; the vector above has its own copy
        // of the bytes.
        delete[] bytes;
    }
}

Ptr<FileIO> MakeFileAccess(const TempFolder& folder)
{
    Ptr<FileIO> fileAccess(new FileIO());
    // The folder itself is the search path, so the loader's path has to carry the directory, such
    // as tracks/hill.
    fileAccess->AddSearchPath(folder.Path().c_str(), false, false);
    return fileAccess;
}

void ExpectThreePartRoots(const StreamLoader& loader)
{
    ASSERT_TRUE(loader.IsLoaded());
    EXPECT_FALSE(loader.HasFailed());
    const Array<Ptr<Object>>& roots = loader.GetRoots();
    ASSERT_EQ(roots.GetQuantity(), 3);
    SampleHolder* first = As<SampleHolder>(roots[0]);
    SampleHolder* second = As<SampleHolder>(roots[1]);
    SampleHolder* third = As<SampleHolder>(roots[2]);
    // As gives null for an object of another type, and the lines below dereference all three.
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr);
    EXPECT_EQ(first->GetName(), "first");
    ASSERT_NE(first->held.Get(), nullptr);
    EXPECT_EQ(first->held->GetName(), "gate");
    EXPECT_EQ(first->held->count, 5);
    ASSERT_NE(second->held.Get(), nullptr);
    EXPECT_EQ(second->held->count, 6);
    // Referenced twice, loaded once.
    EXPECT_EQ(third->held.Get(), first->held.Get());
}

} // namespace

TEST(StreamLoader, SplitPathTakesTheLastSeparatorOfEitherKind)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* fileName;
    };
    // The cut is at the last separator, and earlier ones stay as written: "tracks\\hill/scene"
    // gives "tracks\\hill" and "scene". Without a separator the directory is empty; with one at
    // the end the file name is.
    const Case cases[] = {
        {"tracks/hill/scene", "tracks/hill", "scene"},
        {"tracks\\hill\\scene", "tracks\\hill", "scene"},
        {"tracks/hill\\scene", "tracks/hill", "scene"},
        {"tracks\\hill/scene", "tracks\\hill", "scene"},
        {"scene", "", "scene"},
        {"/scene", "", "scene"},
        {"tracks/", "tracks", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Starting from "unset" proves that both outputs are written, even when the result is
        // empty.
        String directory("unset");
        String fileName("unset");
        StreamLoader::SplitPath(c.path, directory, fileName);
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(fileName, c.fileName) << c.path;
    }
    // A null file access will do here because the loader is never started.
    Ptr<StreamLoader> loader(new StreamLoader(Ptr<FileIO>(), "tracks/hill/scene"));
    EXPECT_EQ(loader->GetFilePath(), "tracks/hill/scene");
    EXPECT_FALSE(loader->IsLoaded());
    EXPECT_FALSE(loader->HasFailed());
    EXPECT_TRUE(loader->IsDerived(Object::TYPE));
    EXPECT_STREQ(loader->GetType().GetName(), "Ro3.StreamLoader");
}

TEST(StreamLoader, LoadsTheSceneAndItsPartsInOrderAtOnce)
{
    TempFolder folder;
    WriteThreePartScene(folder, "tracks/hill");
    const int32_t live = Object::GetLiveObjectCount();
    {
        // One capture at a time: the loading category is raised by hand.
        LogCapture log(DefaultLogCategory());
        // The level is global, so it is put back right after Start. That is late enough, because
        // without a task manager the load is over when Start returns.
        const int loadingLevel = gLogLoading.level;
        gLogLoading.level = LOG_DEBUG;
        Ptr<StreamLoader> loader;
        StreamLoader::Start(loader, MakeFileAccess(folder), "tracks/hill/scene", nullptr);
        gLogLoading.level = loadingLevel;
        ASSERT_TRUE(loader);
        ExpectThreePartRoots(*loader);
        // One line per file, the root first and then the parts in the order the holders name them.
        // The second reference into track must not load it again.
        const std::vector<std::wstring> loaded = LinesWith(log, L"loaded ");
        ASSERT_EQ(loaded.size(), 3u);
        EXPECT_NE(loaded[0].find(L"loaded scene"), std::wstring::npos);
        EXPECT_NE(loaded[1].find(L"loaded track"), std::wstring::npos);
        EXPECT_NE(loaded[2].find(L"loaded props"), std::wstring::npos);
        EXPECT_TRUE(log.Contains(L"loading stream scene"));
        EXPECT_FALSE(log.Contains(L"failed"));
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(StreamLoader, PathWithoutDirectoryReadsFromTheSearchPaths)
{
    TempFolder folder;
    WriteThreePartScene(folder, "content");
    Ptr<FileIO> fileAccess(new FileIO());
    // The directory of the scene is itself the search path, so the bare name is enough to find all
    // three files.
    fileAccess->AddSearchPath((folder.Path() + "content/").c_str(), false, false);
    Ptr<StreamLoader> loader;
    StreamLoader::Start(loader, fileAccess, "scene", nullptr);
    EXPECT_TRUE(loader->GetDirectory().IsEmpty());
    // The separator is put between directory and file name even when the directory is empty, so
    // "scene" comes back as "/scene".
    EXPECT_EQ(loader->GetFilePath(), "/scene");
    ExpectThreePartRoots(*loader);
}

TEST(StreamLoader, RunsAsATaskOnTheWorkerThread)
{
    TempFolder folder;
    WriteThreePartScene(folder, "tracks/hill");
    const int32_t live = Object::GetLiveObjectCount();
    {
        TaskManager tasks;
        ASSERT_TRUE(tasks.Start());
        Ptr<StreamLoader> first;
        Ptr<StreamLoader> missing;
        StreamLoader::Start(first, MakeFileAccess(folder), "tracks/hill/scene", &tasks);
        StreamLoader::Start(missing, MakeFileAccess(folder), "tracks/nowhere/scene", &tasks);
        LogCapture log;
        // Roots and flags are read only once the worker is done with both loaders.
        tasks.WaitUntilIdle();
        ExpectThreePartRoots(*first);
        // Loaded means finished, not successful; HasFailed tells the two apart.
        EXPECT_TRUE(missing->IsLoaded());
        EXPECT_TRUE(missing->HasFailed());
        EXPECT_EQ(missing->GetRoots().GetQuantity(), 0);
        EXPECT_TRUE(log.Contains(L"StreamLoader for 'scene': loading failed"));
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(StreamLoader, BadPartsFailWithTheirMessagesAndLeaveNoObjects)
{
    struct Case {
        const char* what;
        const char* path;
        // A part file replaced (empty bytes: removed), and the line expected.
        const char* part;
        std::vector<uint8_t> bytes;
        const wchar_t* logged;
    };
    // Each row names the part to damage and its new bytes; an empty part name leaves the scene
    // whole, and the path is what fails. The truncated part and the one without the named object
    // get their bytes below, by index 3 and 4, so the order of the rows matters. Left empty, they
    // would remove the file instead.
    std::vector<Case> cases = {
        {"a missing root", "tracks/nowhere/scene", "", {}, L"could not load stream 'scene', dir 'tracks/nowhere'"},
        {"a missing part", "tracks/hill/scene", "props", {}, L"could not load stream 'props', dir 'tracks/hill'"},
        {"a part that is no object file", "tracks/hill/scene", "track", std::vector<uint8_t>(50, 'x'),
         L"could not load stream 'track', dir 'tracks/hill'"},
        {"a truncated part", "tracks/hill/scene", "track", {}, L"could not load stream 'track', dir 'tracks/hill'"},
        {"a part without the named object", "tracks/hill/scene", "props", {}, L"could not link stream 'scene'"},
        {"a path naming no file", "tracks/hill/", "", {}, L"could not load stream '', dir 'tracks/hill'"},
    };
    {
        // The truncated part: the track file cut short.
        TempFolder source;
        WriteThreePartScene(source, "d");
        std::vector<uint8_t> track = source.Read("d/track.wmof");
        // Only the last 6 bytes go, so the file still begins as a proper object file, unlike the
        // row filled with 'x'.
        track.resize(track.size() - 6);
        cases[3].bytes = track;
        // A props file whose only object has another name.
        Ptr<SampleNode> other(new SampleNode());
        other->SetName("notTheFlag");
        // This file is readable by itself, but the second holder asks for "flag". The failure
        // therefore appears while linking, and the message names scene, not props.
        cases[4].bytes = SaveObjects({other.Get()});
    }
    // Taken after the block, when the objects used to prepare the bytes are gone; the cases keep
    // plain bytes only.
    const int32_t live = Object::GetLiveObjectCount();
    for (const Case& c : cases) {
        TempFolder folder;
        // Each case gets a fresh folder, so that damage does not carry over to the next.
        WriteThreePartScene(folder, "tracks/hill");
        if (*c.part != '\0') {
            const std::string file = std::string("tracks/hill/") + c.part + ".wmof";
            if (c.bytes.empty())
                std::filesystem::remove(folder.Path() + file);
            else
                folder.Write(file, c.bytes);
        }
        LogCapture log;
        {
            // While this loader lives, two objects above the starting count are expected: the
            // loader and the FileIO it holds.
            Ptr<StreamLoader> loader;
            StreamLoader::Start(loader, MakeFileAccess(folder), c.path, nullptr);
            EXPECT_TRUE(loader->IsLoaded()) << c.what;
            EXPECT_TRUE(loader->HasFailed()) << c.what;
            EXPECT_EQ(loader->GetRoots().GetQuantity(), 0) << c.what;
            // Nothing of the failed load stays alive, even while the loader does.
            EXPECT_EQ(Object::GetLiveObjectCount(), live + 2) << c.what;
        }
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
        // The closing message names the file name part of the path, which is empty for
        // "tracks/hill/" and scene for the other rows. The first test keeps size() - 1 from
        // wrapping round on an empty path.
        const std::wstring fileName = *c.path != '\0' && c.path[std::string(c.path).size() - 1] == '/'
                                          ? L""
                                          : L"scene";
        EXPECT_TRUE(log.Contains(L"StreamLoader for '" + fileName + L"': loading failed")) << c.what;
        EXPECT_EQ(Object::GetLiveObjectCount(), live) << c.what;
    }
}

} // namespace StreamLoaderTestLocal
