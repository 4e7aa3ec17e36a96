/*
 * Checks when a dynamic image is loaded and what its loader reports before and after. The tests
 * make a loader through CreateDynamicImageLoader, or directly for RunTask, and give it a
 * definition that counts how often it is asked for the image. With a task manager and a definition
 * that loads in the background, the request waits in the queue until a worker runs; in the other
 * combinations it is made before the create function returns. The count shows that a finished
 * loader does not ask again.
 */
#include "app/images/DynamicImageLoader.h"

#include "app/tasks/TaskManager.h"
#include "render/images/SettableImageDefinition.h"

#include <gtest/gtest.h>

#include <atomic>

namespace DynamicImageLoaderTestLocal {

using namespace Ro3;

namespace {

// A definition whose image is made by the test's choice, on whichever thread
// asks, counting the requests.
class CountingDefinition : public DynamicImageDefinition {
public:
    CountingDefinition(bool background, bool withImage) : background(background), withImage(withImage) {}
    Ptr<Image> GetImage() override
    {
        ++requests;
        if (!withImage)
            return nullptr;
        return Ptr<Image>(new Image(Image::RGBA8, 4, 4, 1, 1, 1, "made", true));
    }
    bool LoadsInBackground() const override { return background; }

    const bool background;
    const bool withImage;
    // Atomic because GetImage may run on the manager's worker while the test's thread reads the
    // count.
    std::atomic<int> requests{0};
};

} // namespace

TEST(DynamicImageLoader, ABackgroundDefinitionWaitsForTheWorkerOthersLoadAtOnce)
{
    struct Case {
        const char* name;
        bool background;
        bool withTaskManager;
        bool finishedAtOnce;
    };
    // Loading waits just where background and withTaskManager are both true, the second row;
    // either one alone still loads at once.
    const Case cases[] = {
        {"at once, with a worker", false, true, true},
        {"in the background, with a worker", true, true, false},
        {"in the background, without a worker", true, false, true},
        {"at once, without a worker", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not started yet, so a queued load stays pending and the checks before Start cannot race
        // with a worker.
        TaskManager tasks;
        Ptr<CountingDefinition> definition(new CountingDefinition(c.background, true));
        Ptr<DynamicImageLoader> loader =
            CreateDynamicImageLoader(definition.Get(), c.withTaskManager ? &tasks : nullptr);
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->IsFinished(), c.finishedAtOnce);
        EXPECT_EQ(static_cast<bool>(loader->GetImage()), c.finishedAtOnce);
        EXPECT_EQ(definition->requests.load(), c.finishedAtOnce ? 1 : 0);
        EXPECT_EQ(tasks.IsIdle(), c.finishedAtOnce);
        // The worker runs what was queued.
        ASSERT_TRUE(tasks.Start());
        // Without this wait the checks below could run before the worker has made the image.
        tasks.WaitUntilIdle();
        EXPECT_TRUE(loader->IsFinished());
        ASSERT_TRUE(loader->GetImage());
        EXPECT_EQ(loader->GetImage()->GetName(), String("made"));
        EXPECT_FALSE(loader->IsFailed());
        EXPECT_EQ(definition->requests.load(), 1);
    }
}

TEST(DynamicImageLoader, FinishedWithoutAnImageHasFailedAndNeverAsksAgain)
{
    Ptr<CountingDefinition> definition(new CountingDefinition(false, false));
    Ptr<DynamicImageLoader> loader = CreateDynamicImageLoader(definition.Get(), nullptr);
    EXPECT_TRUE(loader->IsFinished());
    EXPECT_TRUE(loader->IsFailed());
    EXPECT_FALSE(loader->GetImage());
    // The loader is already finished, so this call must leave the count at 1 even though the first
    // request gave no image.
    loader->Load();
    EXPECT_EQ(definition->requests.load(), 1);
}

TEST(DynamicImageLoader, AnUnfinishedLoaderHasNotFailedAndShowsNoImage)
{
    Ptr<CountingDefinition> definition(new CountingDefinition(true, false));
    // Never started, so the load stays queued. The definition would give no image, but that is no
    // failure until it has been asked.
    TaskManager tasks;
    Ptr<DynamicImageLoader> loader = CreateDynamicImageLoader(definition.Get(), &tasks);
    EXPECT_FALSE(loader->IsFinished());
    EXPECT_FALSE(loader->IsFailed());
    EXPECT_FALSE(loader->GetImage());
}

TEST(DynamicImageLoader, ASettableDefinitionGivesItsImageAndNoDefinitionFails)
{
    Ptr<SettableImageDefinition> settable(new SettableImageDefinition());
    Ptr<Image> image(new Image(Image::RGB8, 2, 2, 1, 1, 1, "set", true));
    settable->SetImage(image.Get());
    Ptr<DynamicImageLoader> loader = CreateDynamicImageLoader(settable.Get(), nullptr);
    EXPECT_EQ(loader->GetImage().Get(), image.Get());

    // With no definition to ask, the result is still a loader, one that has failed, and not a null
    // pointer.
    Ptr<DynamicImageLoader> orphan = CreateDynamicImageLoader(nullptr, nullptr);
    EXPECT_TRUE(orphan->IsFailed());
}

TEST(DynamicImageLoader, TheTaskRefusesOtherObjectsAndReportsTheOutcome)
{
    Ptr<Image> stranger(new Image());
    EXPECT_FALSE(DynamicImageLoader::RunTask(stranger.Get()));
    EXPECT_FALSE(DynamicImageLoader::RunTask(nullptr));
    Ptr<CountingDefinition> good(new CountingDefinition(true, true));
    // Made without the create function, so nothing has loaded it yet and RunTask does the loading
    // itself. It returns whether an image came out.
    Ptr<DynamicImageLoader> loader(new DynamicImageLoader(good.Get()));
    EXPECT_TRUE(DynamicImageLoader::RunTask(loader.Get()));
    Ptr<CountingDefinition> bad(new CountingDefinition(true, false));
    Ptr<DynamicImageLoader> failing(new DynamicImageLoader(bad.Get()));
    EXPECT_FALSE(DynamicImageLoader::RunTask(failing.Get()));
    EXPECT_STREQ(loader->GetType().GetName(), "Ro3.DynamicImageLoader");
}

} // namespace DynamicImageLoaderTestLocal
