// The window-less system's renderer and its texture manager.
#include "app/system/NullSystem.h"

#include "app/application/Application.h"
#include "app/startup/CommandLineOptions.h"
#include "core/profiling/ProfileNode.h"
#include "render/Renderer.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/textures/TextureManagerImpl.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace NullSystemTestLocal {

namespace {

// Runs frames until the test's step says to stop.
class FrameApplication : public Ro3::Application {
public:
    bool Startup(Ro3::CommandLineOptions*) override { return true; }
    bool PostStartup(Ro3::CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    // Without a configuration the shader manager finds no replacements, and the second test counts
    // the message this causes.
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    void Update(double) override
    {
        // Counted before the call, so the step sees 1 in the first frame.
        ++frames;
        if (frame)
            frame(frames);
    }

    int frames = 0;
    // May stay empty. Calling an empty std::function throws, which is why Update tests it first.
    std::function<void(int)> frame;
};

// The node serves as a sign of life for the texture manager: it is expected during the run and
// gone afterwards. A missing profile root counts as not attached.
bool StatisticsNodeAttached()
{
    Ro3::ProfileNode* root = Ro3::GetProfileRoot();
    return root != nullptr && root->FindChild("TobTextureManagerStatistics") != nullptr;
}

} // namespace

TEST(NullSystem, TheNullRendererOwnsATextureManagerThatNeverLoads)
{
    Ro3::CommandLineOptions options("game.exe -game Ski -null 1 -installation 00112233445566778899aabbccddeeff");
    FrameApplication application;
    // An ASSERT inside the lambda leaves only the lambda, not the test. The flag is set after the
    // last check, so it proves that the checks were reached and passed the ASSERTs.
    bool checked = false;
    {
        Ro3::NullSystem system;
        application.frame = [&](int frames) {
            if (frames < 2)
                return;
            Ro3::Renderer* renderer = system.GetRenderer();
            ASSERT_NE(renderer, nullptr);
            // The renderer hands out the manager through a base type. The cast gives null for any
            // other implementation, which the next line would report.
            const auto* textures = dynamic_cast<Ro3::TextureManagerImpl*>(renderer->GetTextureManager());
            ASSERT_NE(textures, nullptr);
            EXPECT_TRUE(textures->IsLoadingDisabled());
            EXPECT_FALSE(textures->GetCompression());
            EXPECT_EQ(textures->GetTextureQuality(), 0);
            EXPECT_EQ(textures->GetRenderer(), renderer);
            EXPECT_TRUE(StatisticsNodeAttached());
            checked = true;
            // Ends the loop from within a frame, after which Run returns 0.
            system.Quit();
        };
        ASSERT_TRUE(system.Initialize(nullptr, &options, nullptr, nullptr, &application, nullptr));
        EXPECT_EQ(system.Run(&options), 0);
        // The run cleaned up: renderer and manager are gone, once.
        EXPECT_EQ(system.GetRenderer(), nullptr);
        EXPECT_FALSE(StatisticsNodeAttached());
    }
    EXPECT_TRUE(checked);
}

TEST(NullSystem, TheNullRendererOwnsAShaderManagerMadeWithItsReplacementsRead)
{
    Ro3::CommandLineOptions options("game.exe -game Ski -null 1 -installation 00112233445566778899aabbccddeeff");
    FrameApplication application;
    // The count covers the whole process, so the test compares with the value at its start instead
    // of expecting 0 and 1.
    const int32_t before = Ro3::ShaderManagerImpl::GetLiveCount();
    bool checked = false;
    // Has to exist before the system, because the message it counts is logged while the shader
    // manager is being made.
    LogCapture log;
    {
        Ro3::NullSystem system;
        application.frame = [&](int) {
            Ro3::Renderer* renderer = system.GetRenderer();
            ASSERT_NE(renderer, nullptr);
            auto* shaders = dynamic_cast<Ro3::ShaderManagerImpl*>(renderer->GetShaderManager());
            ASSERT_NE(shaders, nullptr);
            EXPECT_EQ(shaders->GetRenderer(), renderer);
            EXPECT_EQ(Ro3::ShaderManagerImpl::GetLiveCount(), before + 1);
            checked = true;
            system.Quit();
        };
        ASSERT_TRUE(system.Initialize(nullptr, &options, nullptr, nullptr, &application, nullptr));
        EXPECT_EQ(system.Run(&options), 0);
        // The manager is already gone when Run returns, with the system object still alive. The
        // same check after the block shows that destroying the system doesn't lower the count a
        // second time.
        EXPECT_EQ(Ro3::ShaderManagerImpl::GetLiveCount(), before);
    }
    EXPECT_TRUE(checked);
    // The replacements were asked for as the manager was made: this
    // application has no configuration to hold them.
    EXPECT_EQ(log.Count("ShaderManagerImpl::InitReplacements; can't find shader replacements"), 1);
    EXPECT_EQ(Ro3::ShaderManagerImpl::GetLiveCount(), before);
}

} // namespace NullSystemTestLocal
