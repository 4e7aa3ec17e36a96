/*
 * Writes small object files into a temporary folder, loads them with a StreamLoader and asks
 * GetSpatial, GetObject and GetAnimation for what was loaded. The tests check the object found,
 * the messages logged on failure, and that the loader's reference count is back to 1. Some files
 * are saved from real objects; others are put together field by field to hold no object or types
 * made up by a test. The last test looks at a loader from inside its own load, when the roots are
 * there but the load hasn't finished.
 */
#include "app/resources/LoaderResults.h"

#include "core/files/FileIO.h"
#include "scene/Node.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileSamples.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LoaderResultsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// An object whose type record is set by the test, so that it can stand for
// an animation whichever animation record the program has.
class Clip : public Object {
public:
    // Shared by all clips and changed by a test, which must set it back before its local type
    // record goes out of scope.
    inline static const Rtti* sType = &Object::TYPE;
    const Rtti& GetType() const override { return *sType; }
};

Array<String> Names(const std::vector<const char*>& names)
{
    Array<String> array(0, 1);
    for (const char* name : names)
        array.Append(String(name));
    return array;
}

// The files of the tests: a tree root -> arm -> hand (with a sibling
// "other"), a lone node, an empty object file, and no "missing".
class LoaderResults : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ptr<Node> root(new Node());
        root->SetName("root");
        Ptr<Node> arm(new Node());
        arm->SetName("arm");
        Ptr<Node> other(new Node());
        other->SetName("other");
        Ptr<Node> hand(new Node());
        hand->SetName("hand");
        // "other" goes in ahead of "arm", so finding "arm" by name has to get past a sibling.
        root->AttachChild(other.Get());
        root->AttachChild(arm.Get());
        arm->AttachChild(hand.Get());
        mFolder.Write("tree.wmof", SaveObjects({root.Get()}));
        // A root that can be loaded but has no children to search, for the case of a path below
        // something that isn't a node.
        Ptr<SampleNode> sample(new SampleNode());
        sample->SetName("sample");
        mFolder.Write("sample.wmof", SaveObjects({sample.Get()}));
        ObjectFileBytes empty;
        empty.Header(1, 10);
        // Nothing follows the three zeros, no "Top Level" entry in particular, so the load
        // succeeds with no roots.
        empty.I32(0);
        empty.I32(0);
        empty.I32(0);
        mFolder.Write("empty.wmof", empty.data);
        mFileAccess = new FileIO();
        mFileAccess->AddSearchPath(mFolder.Path().c_str(), false, false);
    }

    Ptr<StreamLoader> Load(const char* path)
    {
        Ptr<StreamLoader> loader;
        // The tests read the results right after this call without waiting, so the load must be
        // over when it returns, whether it succeeded or not.
        StreamLoader::Start(loader, mFileAccess, path, nullptr);
        return loader;
    }

    // Declared before the file access and so destroyed after it: the folder lasts as long as the
    // object that searches it.
    TempFolder mFolder;
    Ptr<FileIO> mFileAccess;
};

} // namespace

TEST_F(LoaderResults, GetSpatialFollowsTheChildPath)
{
    struct Case {
        std::vector<const char*> names;
        const char* expected;
    };
    // The path starts below the root: an empty list gives the root itself, and "arm", "hand" goes
    // down two levels.
    const Case cases[] = {
        {{}, "root"},
        {{"arm"}, "arm"},
        {{"arm", "hand"}, "hand"},
        {{"other"}, "other"},
    };
    for (const Case& c : cases) {
        Ptr<StreamLoader> loader = Load("tree");
        // Opened after the load, so only lines from GetSpatial itself would count against the
        // expected zero.
        LogCapture log;
        Ptr<Spatial> found = GetSpatial(loader, Names(c.names));
        ASSERT_TRUE(found) << c.expected;
        EXPECT_EQ(found->GetName(), c.expected);
        EXPECT_EQ(log.LineCount(), 0u);
        // The function let go of its reference to the loader.
        EXPECT_EQ(loader->GetReferenceCount(), 1);
    }
}

TEST_F(LoaderResults, GetSpatialFailuresAreLoggedWithTheFileAndNames)
{
    struct Case {
        const char* what;
        const char* path;
        std::vector<const char*> names;
        std::vector<const char*> logged;
    };
    // A failed search logs the file and then one "->" line per name asked for, including those
    // that were found, such as "arm" before "foot". A load that failed and a load that gave no
    // objects have messages of their own.
    const Case cases[] = {
        {"a name missing", "tree", {"arm", "foot"}, {"GetSpatial failed, file=/tree", "  ->arm", "  ->foot"}},
        {"a path past a leaf", "tree", {"arm", "hand", "finger"}, {"GetSpatial failed, file=/tree", "  ->finger"}},
        {"a failed load", "missing", {"arm"}, {"GetSpatial failed, loading error, file=/missing"}},
        {"no objects", "empty", {}, {"GetSpatial failed, no Objects loaded, file=/empty"}},
        {"a root that is no node", "sample", {"arm"}, {"GetSpatial failed, file=/sample", "  ->arm"}},
    };
    for (const Case& c : cases) {
        Ptr<StreamLoader> loader = Load(c.path);
        LogCapture log;
        EXPECT_FALSE(GetSpatial(loader, Names(c.names))) << c.what;
        for (const char* line : c.logged)
            EXPECT_TRUE(log.Contains(line)) << c.what << ": " << line;
    }
    LogCapture log;
    // A null loader is refused with its own message, as there's no file to name.
    EXPECT_FALSE(GetSpatial(Ptr<StreamLoader>(), Names({})));
    EXPECT_TRUE(log.Contains("GetSpatial failed, spLoader==NULL"));
}

TEST_F(LoaderResults, GetSpatialWaitsForTheLoadToFinish)
{
    // Built but never run, so it isn't loaded. The functions don't block on it: each gives back
    // nothing at once, and GetSpatial reports it like a load that failed.
    Ptr<StreamLoader> unfinished(new StreamLoader(mFileAccess, "tree"));
    LogCapture log;
    EXPECT_FALSE(GetSpatial(unfinished, Names({})));
    EXPECT_TRUE(log.Contains("GetSpatial failed, loading error, file=/tree"));
    EXPECT_FALSE(GetObject(unfinished, 0));
    EXPECT_FALSE(GetAnimation(unfinished, Names({})));
}

TEST_F(LoaderResults, GetAnimationTakesOnlyAnAnimation)
{
    // The program's animation record, or a stand-in of that name.
    const Rtti* animation = Rtti::Find("Ro3.Animation");
    // Declared before clipType, which refers to it as its base, and so destroyed after it.
    std::unique_ptr<Rtti> standIn;
    if (animation == nullptr) {
        standIn = std::make_unique<Rtti>("Ro3.Animation", &Object::TYPE);
        animation = standIn.get();
    }
    Rtti clipType("Test.LoaderClip", animation);
    Clip::sType = &clipType;
    // The loader creates objects by the type name in the file, so the factory has to be registered
    // before the load.
    Object::AddFactory(clipType, [] { return static_cast<Object*>(new Clip()); });
    ObjectFileBytes file;
    file.Header(1, 10);
    file.I32(0);
    file.I32(0);
    file.I32(0);
    // The one root: the marker, the type name that leads to the factory, a number, and the name
    // "walk" that the object carries after loading.
    file.Str("Top Level");
    file.Str("Test.LoaderClip");
    file.U32(1);
    file.Str("walk");
    file.I32(0);
    mFolder.Write("clip.wmof", file.data);
    {
        LogCapture log;
        // The loader is a temporary and is gone after this line, so the returned pointer alone
        // keeps the clip alive.
        Ptr<Object> clip = GetAnimation(Load("clip"), Names({"walk"}));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->GetName(), "walk");
        EXPECT_EQ(log.LineCount(), 0u);
    }
    // The clip was released at the end of the block above, and clipType ends with this test, so
    // the shared pointer goes back to a record that lasts.
    Clip::sType = &Object::TYPE;

    struct Case {
        const char* path;
        std::vector<const char*> logged;
    };
    // The tree has a root, but not of an animation type, and so the names are logged. A failed
    // load reads the same as an empty one here, unlike in GetSpatial, which calls it a loading
    // error.
    const Case cases[] = {
        {"tree", {"GetAnimation failed, file=/tree", "  ->walk"}},
        {"empty", {"GetAnimation failed, no Objects loaded, file=/empty"}},
        {"missing", {"GetAnimation failed, no Objects loaded, file=/missing"}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(GetAnimation(Load(c.path), Names({"walk"}))) << c.path;
        for (const char* line : c.logged)
            EXPECT_TRUE(log.Contains(line)) << c.path << ": " << line;
    }
    LogCapture log;
    EXPECT_FALSE(GetAnimation(Ptr<StreamLoader>(), Names({})));
    EXPECT_TRUE(log.Contains("GetAnimation failed, spLoader==NULL"));
}

TEST_F(LoaderResults, GetObjectTakesLoadedObjectsByIndex)
{
    Ptr<SampleNode> first(new SampleNode());
    first->SetName("first");
    Ptr<SampleNode> second(new SampleNode());
    second->SetName("second");
    mFolder.Write("two.wmof", SaveObjects({first.Get(), second.Get()}));
    Ptr<StreamLoader> loader = Load("two");
    ASSERT_EQ(loader->GetRoots().GetQuantity(), 2);
    struct Case {
        int32_t index;
        const char* expected;
    };
    // Two roots make 0 and 1 valid. The index one past the end and a negative one give null.
    const Case cases[] = {{0, "first"}, {1, "second"}, {2, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        Ptr<Object> object = GetObject(loader, c.index);
        if (c.expected == nullptr)
            EXPECT_FALSE(object) << c.index;
        else
            ASSERT_TRUE(object && object->GetName() == c.expected) << c.index;
    }
    // The pointers handed out don't hold on to the loader, so its count is 1 again.
    EXPECT_EQ(loader->GetReferenceCount(), 1);
    LogCapture log;
    EXPECT_FALSE(GetObject(Ptr<StreamLoader>(), 0));
    EXPECT_TRUE(log.Contains("GetObject failed, spLoader==NULL"));
}

namespace {

// What the witness below saw of the loader.
struct WitnessSeen {
    // Stays false if the destructor never ran with a loader set, which tells "saw nothing" from
    // "was never there".
    bool looked = false;
    bool loaded = false;
    int32_t roots = 0;
    bool object = false;
    bool animation = false;
    bool spatial = false;
};

// The object a part holds that nothing of the root part holds: the load lets
// go of it once the roots are complete, just before it marks itself finished,
// and its destructor asks the loader results right then, on the loading thread.
class FinishingWitness : public Object {
public:
    using Seen = WitnessSeen;
    inline static const Rtti* sType = &Object::TYPE;
    inline static StreamLoader* sLoader = nullptr;
    inline static Seen sSeen;

    const Rtti& GetType() const override { return *sType; }
    ~FinishingWitness() override
    {
        // Lets a witness die quietly outside the run being watched.
        if (sLoader == nullptr)
            return;
        // Takes a counted reference for the calls below. The test holds one of its own throughout,
        // so dropping this one can't delete the loader in the middle of its load.
        Ptr<StreamLoader> loader(sLoader);
        sSeen.looked = true;
        sSeen.loaded = loader->IsLoaded();
        sSeen.roots = loader->GetRoots().GetQuantity();
        // The answers are only stored here; the test compares them once the run has returned.
        sSeen.object = static_cast<bool>(GetObject(loader, 0));
        sSeen.animation = static_cast<bool>(GetAnimation(loader, Names({})));
        sSeen.spatial = static_cast<bool>(GetSpatial(loader, Names({})));
    }
};

// A root the results would hand out as an object and as an animation.
class Take : public Object {
public:
    inline static const Rtti* sType = &Object::TYPE;
    const Rtti& GetType() const override { return *sType; }
};

} // namespace

TEST_F(LoaderResults, AnUnfinishedLoadWithRootsCountsAsNothingLoaded)
{
    const Rtti* animation = Rtti::Find("Ro3.Animation");
    std::unique_ptr<Rtti> standIn;
    if (animation == nullptr) {
        standIn = std::make_unique<Rtti>("Ro3.Animation", &Object::TYPE);
        animation = standIn.get();
    }
    Rtti takeType("Test.LoaderTake", animation);
    Rtti witnessType("Test.LoaderWitness", &Object::TYPE);
    // Both types are locals of this test, so they're set before the load and put back at its end.
    Take::sType = &takeType;
    FinishingWitness::sType = &witnessType;
    Object::AddFactory(takeType, [] { return static_cast<Object*>(new Take()); });
    Object::AddFactory(witnessType, [] { return static_cast<Object*>(new FinishingWitness()); });

    // "held" has the root "take" and names "witness" of the part "keeper".
    ObjectFileBytes held;
    held.Header(1, 10);
    held.I32(0);
    // The 1 stands for the one entry that follows, which names the file "keeper" and the object
    // "witness" in it.
    held.I32(1);
    held.U32(77);
    held.Str("keeper");
    held.Str("witness");
    held.I32(0);
    held.Str("Top Level");
    held.Str("Test.LoaderTake");
    held.U32(1);
    held.Str("take");
    held.I32(0);
    mFolder.Write("held.wmof", held.data);
    ObjectFileBytes keeper;
    keeper.Header(1, 10);
    keeper.I32(0);
    keeper.I32(0);
    keeper.I32(0);
    keeper.Str("Top Level");
    // The witness is the only root of this file. The other file names it, but its root "take"
    // doesn't hold it, so it dies during the load.
    keeper.Str("Test.LoaderWitness");
    keeper.U32(2);
    keeper.Str("witness");
    keeper.I32(0);
    mFolder.Write("keeper.wmof", keeper.data);

    // Built and run in separate steps, not through Load: the witness must know the loader before
    // the load starts.
    Ptr<StreamLoader> loader(new StreamLoader(mFileAccess, "held"));
    FinishingWitness::sLoader = loader.Get();
    FinishingWitness::sSeen = FinishingWitness::Seen();
    LogCapture log;
    EXPECT_TRUE(StreamLoader::Run(loader.Get()));
    // The load is over, so a witness destroyed later must not look at the loader any more.
    FinishingWitness::sLoader = nullptr;
    const FinishingWitness::Seen seen = FinishingWitness::sSeen;

    // The moment existed: the roots were there and the load not yet finished.
    ASSERT_TRUE(seen.looked);
    // Not finished, yet one root is already there. The functions have to go by the finished mark
    // and not by the number of roots, or they'd hand out "take" too early.
    EXPECT_FALSE(seen.loaded);
    EXPECT_EQ(seen.roots, 1);
    EXPECT_FALSE(seen.object);
    EXPECT_FALSE(seen.animation);
    EXPECT_FALSE(seen.spatial);
    // Both messages come from the calls in the witness's destructor, as nothing else has asked
    // this loader yet.
    EXPECT_TRUE(log.Contains("GetAnimation failed, no Objects loaded, file=/held"));
    EXPECT_TRUE(log.Contains("GetSpatial failed, loading error, file=/held"));

    // Finished, the same loader gives its root.
    ASSERT_TRUE(loader->IsLoaded());
    Ptr<Object> object = GetObject(loader, 0);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetName(), "take");
    // The same object comes back through both functions, and an empty list of names is enough to
    // get the animation.
    EXPECT_EQ(GetAnimation(loader, Names({})).Get(), object.Get());
    // The loaded root goes before its type record is replaced, so for its whole life it reports
    // the type it was loaded with.
    object = nullptr;
    loader = nullptr;
    Take::sType = &Object::TYPE;
    FinishingWitness::sType = &Object::TYPE;
}

} // namespace LoaderResultsTestLocal
