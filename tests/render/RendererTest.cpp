/*
 * Checks the renderer base through TestRenderer: which renderer is current, how scenes are
 * bracketed, how DrawScene is timed and locked, and how the deferred list grows. The current
 * renderer is state shared by the whole program, so each test keeps its renderer in a local scope
 * and leaves none behind. Scene tests follow the order BeginScene, DrawScene, EndScene, and one
 * breaks the balance on purpose to see it logged.
 */
#include "render/Renderer.h"

#include "core/profiling/TimerProfiler.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"
#include "scene/SceneTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace RendererTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(Renderer, TheLastOneMadeIsCurrent)
{
    // Holds only if no earlier test in the same run left a renderer alive.
    EXPECT_EQ(Renderer::GetCurrent(), nullptr);
    {
        TestRenderer first;
        EXPECT_EQ(Renderer::GetCurrent(), &first);
        EXPECT_EQ(first.GetWidth(), 640);
        EXPECT_STREQ(first.GetProfiler()->GetName().GetText(), "Renderer");
        EXPECT_NE(first.GetProfiler()->GetParent(), nullptr);
    }
    EXPECT_EQ(Renderer::GetCurrent(), nullptr);
}

TEST(Renderer, SceneBracketsKeepTheCameraAndTheCount)
{
    TestRenderer renderer;
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    EXPECT_TRUE(renderer.BeginScene(camera));
    EXPECT_EQ(renderer.GetCamera(), camera.Get());
    EXPECT_EQ(renderer.GetSceneCount(), 1);
    LogCapture log;
    renderer.EndScene();
    EXPECT_EQ(renderer.GetCamera(), nullptr);
    EXPECT_EQ(log.LineCount(), 0u);
    // An EndScene without its BeginScene is logged and the count is put right, so the balanced
    // pair that follows adds no second message.
    renderer.EndScene();
    EXPECT_EQ(log.Count("Renderer::EndScene: scenecount is not 0"), 1);
    // The next scene is balanced again.
    renderer.BeginScene(camera);
    renderer.EndScene();
    EXPECT_EQ(log.Count("Renderer::EndScene: scenecount is not 0"), 1);
}

TEST(Renderer, DrawSceneTimesItselfAndHoldsTheLock)
{
    TestRenderer renderer;
    Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
    Ptr<Node> root(new Node());
    renderer.BeginScene(camera);
    renderer.DrawScene(root);
    // A null scene still passes through the hooks before and after drawing and is timed, which
    // makes both hook counts and the entry's count 2.
    renderer.DrawScene(nullptr);
    renderer.EndScene();
    EXPECT_EQ(renderer.preDraws, 2);
    EXPECT_EQ(renderer.postDraws, 2);
    // A count of 0 shows that each DrawScene gave back the lock it took, the one with a null scene
    // included.
    EXPECT_EQ(renderer.GetLock().GetCount(), 0);
    const ProfileEntry* entry = renderer.GetProfiler()->GetEntry(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name.GetText(), "Renderer::DrawScene");
    EXPECT_EQ(entry->count, 2);
}

TEST(Renderer, DeferredListGrowsPastItsFirstCapacity)
{
    TestRenderer renderer;
    renderer.SetDeferredDrawCallback([](Renderer*) {});
    Ptr<Node> node(new Node());
    for (int i = 0; i < Renderer::DEFERRED_CAPACITY + 5; ++i)
        renderer.AddDeferredGeometry(node);
    EXPECT_EQ(renderer.GetDeferredQuantity(), Renderer::DEFERRED_CAPACITY + 5);
    // The last valid index: five entries past the capacity end at capacity + 4. An index of -1
    // gives null, and adding null leaves the list as it was.
    EXPECT_EQ(renderer.GetDeferred(Renderer::DEFERRED_CAPACITY + 4), node.Get());
    EXPECT_FALSE(renderer.IsDeferredDrawn(3));
    renderer.SetDeferredDrawn(3, true);
    EXPECT_TRUE(renderer.IsDeferredDrawn(3));
    EXPECT_EQ(renderer.GetDeferred(-1), nullptr);
    renderer.AddDeferredGeometry(nullptr);
    EXPECT_EQ(renderer.GetDeferredQuantity(), Renderer::DEFERRED_CAPACITY + 5);
}

} // namespace RendererTestLocal
