/*
 * Exercises the life of a resource in its manager: construction registers it with the installed
 * host's manager, PrepareAll and InitializeAll move it on one state at a time, and Unregister
 * gives up its entry and the manager's reference. The host therefore has to be constructed before
 * the resources that should register. The resources count their calls and can run a hook inside
 * Prepare, which lets tests change the entry list during a pass. Further tests cover lookup by
 * type and the loaded and failed answers, which depend on file loads and on the host's sample set.
 */
#include "app/resources/ResourceManager.h"

#include "support/LogCapture.h"
#include "support/ObjectFileSamples.h"
#include "support/TempFolder.h"

#include "ResourceTestSupport.h"

#include <gtest/gtest.h>

namespace ResourceManagerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(ResourceManager, ResourcesRegisterThemselvesAndReleasedEntriesAreReused)
{
    TestResourceHost host;
    Ptr<TestResource> a(new TestResource());
    Ptr<TestResource> b(new TestResource());
    Ptr<TestResource> c(new TestResource());
    ASSERT_EQ(host.manager.GetEntryQuantity(), 3);
    EXPECT_EQ(host.manager.GetEntryResource(0), a.Get());
    EXPECT_EQ(host.manager.GetEntryResource(2), c.Get());
    EXPECT_EQ(a->GetResourceManager(), &host.manager);
    // The manager holds a reference of its own.
    EXPECT_EQ(a->GetReferenceCount(), 2);

    host.manager.PrepareAll();
    EXPECT_EQ(host.manager.GetEntryState(0), ResourceManager::PREPARED);
    // Releasing entry 0 leaves a hole instead of closing the gap: the quantity stays 3, so the
    // indices of b and c do not move.
    a->Unregister();
    EXPECT_EQ(a->GetReferenceCount(), 1);
    EXPECT_EQ(a->GetResourceManager(), nullptr);
    ASSERT_EQ(host.manager.GetEntryQuantity(), 3);
    EXPECT_EQ(host.manager.GetEntryResource(0), nullptr);
    // A second call must change nothing; the one remaining reference belongs to the Ptr.
    a->Unregister();

    // The hole at 0 is filled before the list grows, and its state starts over at REGISTERED
    // instead of keeping PREPARED from a. With no hole left, e then makes the quantity 4.
    Ptr<TestResource> d(new TestResource());
    ASSERT_EQ(host.manager.GetEntryQuantity(), 3);
    EXPECT_EQ(host.manager.GetEntryResource(0), d.Get());
    EXPECT_EQ(host.manager.GetEntryState(0), ResourceManager::REGISTERED);
    Ptr<TestResource> e(new TestResource());
    EXPECT_EQ(host.manager.GetEntryQuantity(), 4);
    // Indices outside 0 to 3 are answered with -1 or null.
    EXPECT_EQ(host.manager.GetEntryState(7), -1);
    EXPECT_EQ(host.manager.GetEntryResource(-1), nullptr);
}

TEST(ResourceManager, TheManagerKeepsAResourceAliveUntilItIsReleased)
{
    // Counts are compared with this starting value, so objects that already exist do not matter.
    const int32_t live = Object::GetLiveObjectCount();
    {
        TestResourceHost host;
        // A plain pointer on purpose: the manager holds the sole reference, so Unregister destroys
        // the resource and the pointer must not be used after it.
        TestResource* resource = new TestResource();
        EXPECT_EQ(resource->GetReferenceCount(), 1);
        // The two new objects are the host's FileIO and the resource; after Unregister the FileIO
        // remains until the host goes.
        EXPECT_EQ(Object::GetLiveObjectCount(), live + 2);
        resource->Unregister();
        EXPECT_EQ(Object::GetLiveObjectCount(), live + 1);
    }
    EXPECT_EQ(Object::GetLiveObjectCount(), live);
}

TEST(ResourceManager, ResourceOutlivingItsManagerUnregistersSafely)
{
    // Declared outside the block so that it outlives the host and its manager.
    Ptr<TestResource> resource;
    {
        TestResourceHost host;
        resource = new TestResource();
        EXPECT_EQ(resource->GetReferenceCount(), 2);
    }
    // The manager's end takes back its reference and clears the resource's pointer to it, so the
    // later Unregister has nothing left to release.
    EXPECT_EQ(resource->GetReferenceCount(), 1);
    EXPECT_EQ(resource->GetResourceManager(), nullptr);
    resource->Unregister();
    EXPECT_EQ(resource->GetReferenceCount(), 1);
}

TEST(ResourceManager, WithoutHostResourcesRegisterNowhere)
{
    Ptr<TestResource> resource(new TestResource());
    EXPECT_EQ(resource->GetResourceManager(), nullptr);
    EXPECT_EQ(resource->GetReferenceCount(), 1);
    resource->Unregister();
}

TEST(ResourceManager, PrepareThenInitializeEachResourceOnce)
{
    TestResourceHost host;
    Ptr<TestResource> first(new TestResource());
    // Its Prepare registers another resource, which the same pass prepares.
    first->onPrepare = [](TestResource&) { Ptr<TestResource> extra(new TestResource()); };
    host.manager.PrepareAll();
    ASSERT_EQ(host.manager.GetEntryQuantity(), 2);
    // The hook's Ptr is gone by now, so the manager's reference alone keeps this resource alive.
    // The cast holds because the hook creates a TestResource, which lands in entry 1.
    TestResource* extra = static_cast<TestResource*>(host.manager.GetEntryResource(1));
    EXPECT_EQ(first->prepared, 1);
    EXPECT_EQ(extra->prepared, 1);
    EXPECT_EQ(host.manager.GetEntryState(1), ResourceManager::PREPARED);

    // Registered after the pass, so it is not yet prepared, and InitializeAll has to skip it:
    // entry 2 stays REGISTERED.
    Ptr<TestResource> late(new TestResource());
    host.manager.InitializeAll();
    EXPECT_EQ(first->initialized, 1);
    EXPECT_EQ(extra->initialized, 1);
    EXPECT_EQ(late->initialized, 0);
    EXPECT_EQ(host.manager.GetEntryState(0), ResourceManager::INITIALIZED);
    EXPECT_EQ(host.manager.GetEntryState(2), ResourceManager::REGISTERED);

    // The next round takes only the late one.
    host.manager.PrepareAll();
    host.manager.InitializeAll();
    EXPECT_EQ(first->prepared, 1);
    EXPECT_EQ(first->initialized, 1);
    EXPECT_EQ(late->prepared, 1);
    EXPECT_EQ(late->initialized, 1);
}

TEST(ResourceManager, PrepareThatUnregistersItsResourceLeavesTheEntryEmpty)
{
    TestResourceHost host;
    Ptr<TestResource> leaving(new TestResource());
    // The entry is emptied while its own Prepare runs. The Ptr keeps the resource alive through
    // that, and the manager must not mark the empty entry as prepared afterwards.
    leaving->onPrepare = [](TestResource& resource) { resource.Unregister(); };
    host.manager.PrepareAll();
    EXPECT_EQ(leaving->prepared, 1);
    EXPECT_EQ(host.manager.GetEntryResource(0), nullptr);
    Ptr<TestResource> next(new TestResource());
    EXPECT_EQ(host.manager.GetEntryResource(0), next.Get());
    EXPECT_EQ(host.manager.GetEntryState(0), ResourceManager::REGISTERED);
}

TEST(ResourceManager, GetResourceTakesTheLastMatchOrRefusesWhenStrict)
{
    TestResourceHost host;
    Ptr<TestResource> plain(new TestResource());
    Ptr<TestResourceB> derived(new TestResourceB());
    Ptr<OtherResource> other(new OtherResource());

    // Not strict: the last resource of the type or a derived one.
    EXPECT_EQ(host.manager.GetResource(TestResource::TYPE, false), derived.Get());
    EXPECT_EQ(host.manager.GetResource(TestResourceB::TYPE, false), derived.Get());
    // All three resources derive from Resource and Object, so the last entry wins.
    EXPECT_EQ(host.manager.GetResource(Resource::TYPE, false), other.Get());
    EXPECT_EQ(host.manager.GetResource(Object::TYPE, false), other.Get());
    EXPECT_EQ(host.manager.GetResource(FileIO::TYPE, false), nullptr);

    struct Case {
        const Rtti* type;
        bool initialized;
        Resource* expected;
        const char* logged;
    };
    // The strict cases share one host and initialization cannot be undone, so the rows that need
    // uninitialized resources come first. TestResource matches both plain and derived and is
    // refused in either state, while TestResourceB matches derived alone.
    const Case cases[] = {
        {&TestResource::TYPE, false, nullptr,
         "GetResource(Test.Resource) failed, more than one resource with same type found"},
        {&OtherResource::TYPE, false, nullptr, "GetResource(Test.OtherResource): Resource not initialized"},
        {&TestResource::TYPE, true, nullptr,
         "GetResource(Test.Resource) failed, more than one resource with same type found"},
        {&OtherResource::TYPE, true, other.Get(), nullptr},
        {&TestResourceB::TYPE, true, derived.Get(), nullptr},
    };
    for (const Case& c : cases) {
        if (c.initialized) {
            host.manager.PrepareAll();
            host.manager.InitializeAll();
        }
        // Created after the passes above, so that LineCount sees the lines of the lookup only.
        LogCapture log;
        EXPECT_EQ(host.manager.GetResource(*c.type, true), c.expected) << c.type->GetName();
        if (c.logged != nullptr)
            EXPECT_TRUE(log.Contains(c.logged)) << c.type->GetName();
        else
            EXPECT_EQ(log.LineCount(), 0u) << c.type->GetName();
    }
}

TEST(ResourceManager, AllLoadedAndAnyFailedFollowTheLoads)
{
    TempFolder folder;
    Ptr<SampleNode> node(new SampleNode());
    node->SetName("n");
    folder.Write("tracks/good.wmof", SaveObjects({node.Get()}));
    TestResourceHost host(folder.Path());
    // With no resources, the manager counts as loaded and not failed.
    EXPECT_TRUE(host.manager.AllLoaded());
    EXPECT_FALSE(host.manager.AnyFailed());

    Ptr<TestResource> good(new TestResource());
    good->paths = {"tracks/good"};
    good->samples = {7, 8};
    Ptr<TestResource> bad(new TestResource());
    // One good and one missing file: a single failed load is enough to make the resource fail.
    bad->paths = {"tracks/good", "tracks/missing"};
    LogCapture log;
    host.manager.PrepareAll();
    ASSERT_EQ(good->GetStreamLoaders().GetQuantity(), 1);
    EXPECT_EQ(good->GetSoundIds().GetQuantity(), 2);
    // Loaded at once without a task manager, but the samples are not.
    EXPECT_TRUE(bad->IsLoaded());
    EXPECT_FALSE(good->IsLoaded());
    EXPECT_FALSE(host.manager.AllLoaded());
    // One of two samples is not enough. The answer follows the host's set at each query, without
    // another PrepareAll.
    host.loadedSamples = {7};
    EXPECT_FALSE(host.manager.AllLoaded());
    host.loadedSamples = {7, 8};
    EXPECT_TRUE(host.manager.AllLoaded());

    EXPECT_FALSE(good->HasFailed());
    EXPECT_TRUE(host.manager.AnyFailed());
    EXPECT_TRUE(log.Contains("Streamloader tracks/missing failed"));
    // Failure is judged over the registered resources, so it disappears together with the entry.
    bad->Unregister();
    EXPECT_FALSE(host.manager.AnyFailed());
}

TEST(ResourceManager, LoadsRunOnTheTaskManagerUntilAllLoaded)
{
    TempFolder folder;
    Ptr<SampleNode> node(new SampleNode());
    node->SetName("n");
    node->count = 3;
    folder.Write("scene.wmof", SaveObjects({node.Get()}));
    TestResourceHost host(folder.Path());
    TaskManager tasks;
    ASSERT_TRUE(tasks.Start());
    // Has to be set before PrepareAll, which starts the loads; with a null task manager they would
    // run at once.
    host.taskManager = &tasks;
    Ptr<TestResource> resource(new TestResource());
    resource->paths = {"scene", "scene"};
    host.manager.PrepareAll();
    // The loaders are read only after the worker has finished with them.
    tasks.WaitUntilIdle();
    EXPECT_TRUE(host.manager.AllLoaded());
    EXPECT_FALSE(host.manager.AnyFailed());
    host.manager.InitializeAll();
    EXPECT_EQ(resource->initialized, 1);
    const Array<Ptr<StreamLoader>>& loaders = resource->GetStreamLoaders();
    ASSERT_EQ(loaders.GetQuantity(), 2);
    // Each load has objects of its own.
    ASSERT_EQ(loaders[0]->GetRoots().GetQuantity(), 1);
    ASSERT_EQ(loaders[1]->GetRoots().GetQuantity(), 1);
    EXPECT_NE(loaders[0]->GetRoots()[0].Get(), loaders[1]->GetRoots()[0].Get());
    EXPECT_EQ(As<SampleNode>(loaders[1]->GetRoots()[0])->count, 3);
}

} // namespace ResourceManagerTestLocal
