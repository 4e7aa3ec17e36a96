// The OpenGL system's renderer through the platform hook, on a real headless
// context: the OpenGL renderer when the hook is installed, the null stand-in
// (with the managers) when it is empty or answers null, and the device flag
// read from the renderer.
#include "app/system/OpenGLRendererHook.h"
#include "app/system/PlatformFactories.h"
#include "app/system/WglSystem.h"
#include "core/profiling/ProfileNode.h"
#include "render/Renderer.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/textures/TextureManagerImpl.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace WglSystemRendererTestLocal {

using namespace Ro3;

namespace {

// Remembers the facts the configuration check read.
class WatchedSystem : public WglSystem {
public:
    // Calls the real query and keeps a copy, so a test can look at the facts after Run without
    // changing what the check sees.
    GlFacts ReadGlFacts() override
    {
        facts = WglSystem::ReadGlFacts();
        return facts;
    }
    GlFacts facts;
};

// A renderer whose device could not be made; it owns the texture manager.
class DeadRenderer : public Renderer {
public:
    // Takes over both managers, as a renderer made by the hook has to, but never marks its device
    // as created. That missing flag is what the last test relies on.
    DeadRenderer(TextureManager* made, ShaderManager* shaders)
        : Renderer(FrameBufferDescription(), 64, 64), mMade(made), mShaders(shaders)
    {
    }
    ~DeadRenderer() override
    {
        // The system hands the managers over as raw pointers and leaves their deletion to the
        // renderer; without these two lines they would leak.
        delete mShaders;
        delete mMade;
    }

private:
    TextureManager* mMade;
    ShaderManager* mShaders;
};

// Gives 1 or 0 for whether the node is there, not a count of nodes. It serves as a sign that a
// texture manager is alive, and a missing profile root counts as 0.
int StatisticsNodes()
{
    ProfileNode* root = GetProfileRoot();
    return root != nullptr && root->FindChild("TobTextureManagerStatistics") != nullptr ? 1 : 0;
}

// The hook is shared by the whole process. Restoring it in a destructor also covers a failed
// ASSERT, which leaves the test function early.
struct HookGuard {
    ~HookGuard() { InstallOpenGLRenderer(); }
};

} // namespace

TEST(WglSystemRenderer, TheInstalledHookDrawsWithOpenGLAndOwnsTheManagers)
{
    // Has to be set before Run brings up SDL's video part, which picks its driver from this
    // variable. The final 1 replaces a value that is already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    HookGuard guard;
    InstallOpenGLRenderer();
    // A base value, so that the checks below measure the change made by this system and not
    // managers that may live elsewhere.
    const int32_t liveShaderManagers = ShaderManagerImpl::GetLiveCount();
    {
        LogCapture log;
        WatchedSystem system;
        // The window and renderer outlive Run and last until the system is destroyed, so they can
        // be examined afterwards.
        ASSERT_EQ(system.Run(nullptr), 0);
        ASSERT_TRUE(log.Contains("WinSystem::CreateWindow: creating window successfully finished"));
        Renderer* renderer = system.GetRenderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(Renderer::GetKind(), Renderer::KIND_OPENGL);
        EXPECT_TRUE(renderer->IsDeviceCreated());
        EXPECT_TRUE(system.facts.deviceUsable);
        EXPECT_GE(system.facts.driverLevel, Renderer::LEVEL_BASIC);
        // The cast to the concrete class proves that the real manager is in use; a stub would give
        // null.
        const auto* textures = dynamic_cast<TextureManagerImpl*>(renderer->GetTextureManager());
        ASSERT_NE(textures, nullptr);
        EXPECT_FALSE(textures->IsLoadingDisabled());
        EXPECT_EQ(textures->GetRenderer(), renderer);
        EXPECT_EQ(StatisticsNodes(), 1);
        EXPECT_NE(dynamic_cast<ShaderManagerImpl*>(renderer->GetShaderManager()), nullptr);
        EXPECT_EQ(ShaderManagerImpl::GetLiveCount(), liveShaderManagers + 1);
        EXPECT_TRUE(log.Contains("CheckConfiguration successfully"));
    }
    // The renderer deleted both managers with itself, and nothing else did.
    EXPECT_EQ(StatisticsNodes(), 0);
    EXPECT_EQ(ShaderManagerImpl::GetLiveCount(), liveShaderManagers);
}

TEST(WglSystemRenderer, AnEmptyOrFailingHookLeavesTheNullStandInWithTheManagers)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    HookGuard guard;
    struct Case {
        const char* name;
        bool hook;
    };
    for (const Case& c : {Case{"empty", false}, Case{"failing", true}}) {
        // Cleared on each pass, so the "empty" case really starts without a hook, whatever was
        // installed before.
        GetPlatformFactories().openGlRenderer = nullptr;
        int asked = 0;
        // The lambda refers to the counter of this pass, so it must not be called once the pass is
        // over. The next pass or the guard replaces it.
        if (c.hook)
            GetPlatformFactories().openGlRenderer = [&asked](SdlWindow*, const Renderer::FrameBufferDescription&,
                                                             int32_t, int32_t, TextureManager*,
                                                             ShaderManager*) -> Renderer* {
                ++asked;
                return nullptr;
            };
        {
            WatchedSystem system;
            ASSERT_EQ(system.Run(nullptr), 0) << c.name;
            Renderer* renderer = system.GetRenderer();
            ASSERT_NE(renderer, nullptr) << c.name;
            EXPECT_EQ(Renderer::GetKind(), Renderer::KIND_NULL) << c.name;
            EXPECT_TRUE(system.facts.deviceUsable) << c.name;
            const auto* textures = dynamic_cast<TextureManagerImpl*>(renderer->GetTextureManager());
            ASSERT_NE(textures, nullptr) << c.name;
            EXPECT_TRUE(textures->IsLoadingDisabled()) << c.name;
            EXPECT_EQ(textures->GetRenderer(), renderer) << c.name;
        }
        // A hook that answers null is asked once and not tried again.
        EXPECT_EQ(asked, c.hook ? 1 : 0) << c.name;
        EXPECT_EQ(StatisticsNodes(), 0) << c.name;
    }
}

// A renderer that could not make its device is not usable: the check says so.
TEST(WglSystemRenderer, ARendererWithoutItsDeviceFailsTheCheck)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    HookGuard guard;
    GetPlatformFactories().openGlRenderer = [](SdlWindow*, const Renderer::FrameBufferDescription&, int32_t, int32_t,
                                               TextureManager* made, ShaderManager* shaders) -> Renderer* {
        // The managers must go into the renderer even though it is unusable, because from here on
        // it is their only owner.
        return new DeadRenderer(made, shaders);
    };
    LogCapture log;
    WatchedSystem system;
    ASSERT_EQ(system.Run(nullptr), 0);
    EXPECT_FALSE(system.facts.deviceUsable);
    EXPECT_TRUE(log.Contains("OpenGL Device could not be created"));
}

} // namespace WglSystemRendererTestLocal
