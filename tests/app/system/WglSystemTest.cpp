// The OpenGL system's configuration check over facts the test gives, and the
// renderer's set-up on a real headless context with those facts.
#include "app/system/WglSystem.h"

#include "app/system/PlatformFactories.h"
#include "render/Renderer.h"
#include "core/profiling/ProfileNode.h"
#include "render/shaders/ShaderManagerImpl.h"
#include "render/textures/TextureManager.h"
#include "render/textures/TextureManagerImpl.h"
#include "support/LogCapture.h"
#include "support/StubTextureManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace WglSystemTestLocal {

using Ro3::GlFacts;

namespace {

// A context as the test describes it; one proxy texture may be refused.
class FactsSystem : public Ro3::WglSystem {
public:
    // Replaces the query of the real context, so the check can run on a system that never opened a
    // window.
    GlFacts ReadGlFacts() override { return facts; }
    uint32_t TryProxyTexture(int32_t format, int32_t width, int32_t height, bool& accepted) override
    {
        ++proxyTries;
        // Refuses only when format, width and height all match. With the fields left at 0 no real
        // texture size matches, so everything is accepted.
        accepted = !(format == refusedFormat && width == refusedWidth && height == refusedHeight);
        // 0 means no error; 0x0501 is OpenGL's GL_INVALID_VALUE, which the report prints in
        // decimal as 1281.
        return accepted ? 0 : 0x0501;
    }

    GlFacts facts;
    int32_t refusedFormat = 0;
    int32_t refusedWidth = 0;
    int32_t refusedHeight = 0;
    int proxyTries = 0;
};

// A driver that offers everything the game needs.
GlFacts Capable()
{
    // The common starting point: a test spoils single facts of this set, so that a failure can be
    // traced to the fact it changed.
    GlFacts facts;
    facts.deviceUsable = true;
    facts.colorBits[0] = facts.colorBits[1] = facts.colorBits[2] = 8;
    facts.alphaBits = 8;
    facts.depthBits = 24;
    facts.stencilBits = 8;
    facts.major = 2;
    facts.minor = 1;
    facts.multitexture = true;
    facts.textureUnits = 4;
    facts.textureCompression = true;
    facts.maxTextureSize = 4096;
    facts.driverLevel = 3;
    facts.extensions = "GL_ARB_multitexture GL_ARB_texture_compression";
    return facts;
}

// Records what the OpenGL system sets on the texture manager.
class SettingsTextureManager : public Ro3Test::StubTextureManager {
public:
    // The settings are kept as lists and not as last values, so a test can tell "never called"
    // from "called with the default" and would notice a repeated call.
    SettingsTextureManager() : StubTextureManager(false) {}
    void SetCompression(bool on) override { compression.push_back(on); }
    void SetMaxTextureSize(int32_t size) override { maxSizes.push_back(size); }

    std::vector<bool> compression;
    std::vector<int32_t> maxSizes;
};

// Answers with the test's manager and owns the one the system made.
class SettingsRenderer : public Ro3::Renderer {
public:
    // Three pointers with two kinds of ownership: the recording manager belongs to the test and is
    // only referred to, while the managers made by the system are taken over.
    SettingsRenderer(SettingsTextureManager& textures, Ro3::TextureManager* made, Ro3::ShaderManager* shaders)
        : Renderer(FrameBufferDescription(), 64, 64), mTextures(textures), mMade(made), mShaders(shaders)
    {
        SetDeviceCreated(true);
    }
    // Leaves mTextures alone, since the test goes on using it after the renderer is gone.
    ~SettingsRenderer() override
    {
        delete mShaders;
        delete mMade;
    }
    // Sends the system's settings to the recording manager. The one the system made is kept only
    // so that it can be deleted.
    Ro3::TextureManager* GetTextureManager() override { return &mTextures; }

private:
    SettingsTextureManager& mTextures;
    Ro3::TextureManager* mMade;
    Ro3::ShaderManager* mShaders;
};

} // namespace

TEST(WglSystem, EachMissingFactIsReportedWithItsLine)
{
    struct Case {
        const char* name;
        void (*change)(FactsSystem&);
        bool ok;
        const char* line;
    };
    // One fact is changed per case. The refused texture shows how the numbers are printed: format
    // 0x1909 appears as 6409 and the error 0x0501 as 1281. For limits the values lie just on the
    // failing side, such as one texture unit or a texture size of 255.
    const Case cases[] = {
        {"capable", [](FactsSystem&) {}, true, "texture units: 4\n"},
        {"version 1.0", [](FactsSystem& s) { s.facts.major = 1, s.facts.minor = 0; }, false, "OpenGL Version : 1.0\n"},
        {"no stencil", [](FactsSystem& s) { s.facts.stencilBits = 0; }, false, "no stencil buffer available\n"},
        {"no depth", [](FactsSystem& s) { s.facts.depthBits = 0; }, false, "no depth buffer available\n"},
        {"no green", [](FactsSystem& s) { s.facts.colorBits[1] = 0; }, false, "no color buffer available\n"},
        {"no multitexturing", [](FactsSystem& s) { s.facts.multitexture = false; }, false,
         "multitexturing not supported\n"},
        {"one texture unit", [](FactsSystem& s) { s.facts.textureUnits = 1; }, false, "not enough texture units: 1\n"},
        {"small textures", [](FactsSystem& s) { s.facts.maxTextureSize = 255; }, false,
         "max texture size too small: 255\n"},
        {"old driver", [](FactsSystem& s) { s.facts.driverLevel = 0; }, false,
         "Driver too old, rendering not supported \n"},
        {"refused luminance",
         [](FactsSystem& s) {
             s.refusedFormat = 0x1909;
             s.refusedWidth = 64;
             s.refusedHeight = 32;
         },
         false, "texture size 64x32, format=6409 not allowed, glerror=1281\n"},
        {"no device", [](FactsSystem& s) { s.facts.deviceUsable = false; }, false,
         "OpenGL Device could not be created \n"},
    };
    for (const Case& c : cases) {
        // A new system for each case, because a change such as the refused size would otherwise
        // carry over into the next.
        FactsSystem system;
        system.facts = Capable();
        c.change(system);
        Ro3::String report;
        EXPECT_EQ(system.CheckConfiguration(report), c.ok) << c.name;
        const std::string text = report.GetText();
        EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the report begins with the verdict.
        EXPECT_EQ(text.rfind(c.ok ? "System configuration ok\n" : "System configuration insufficient!\n", 0), 0u)
            << c.name;
        // The name is compared as a std::string, since comparing the bare pointers would not
        // compare the text. The "no device" case is held only to its verdict and its line, not to
        // the layout checked here.
        if (!c.ok && c.name != std::string("no device")) {
            // The problems come first, then a blank line and the information.
            EXPECT_LT(text.find(c.line), text.find("\n\n")) << c.name;
            EXPECT_NE(text.find("OpenGL Version found: "), std::string::npos) << c.name;
        }
    }
}

TEST(WglSystem, TheProblemsOfOneDriverAreAllListed)
{
    FactsSystem system;
    system.facts = Capable();
    system.facts.major = 1;
    system.facts.minor = 0;
    system.facts.stencilBits = 0;
    system.facts.multitexture = false;
    Ro3::String report;
    EXPECT_FALSE(system.CheckConfiguration(report));
    const std::string text = report.GetText();
    // The problems follow the order of the checks and not that of the assignments above: the
    // version was changed first but is listed last. After the blank line the information starts
    // with the depth bits.
    EXPECT_EQ(text.rfind("System configuration insufficient!\n"
                         "no stencil buffer available\n"
                         "multitexturing not supported\n"
                         "OpenGL Version : 1.0\n"
                         "\n"
                         "depth buffer bits: 24\n",
                         0),
              0u)
        << text;
}

TEST(WglSystem, TheFormatTestStopsAtTheFirstRefusal)
{
    FactsSystem system;
    system.facts = Capable();
    // The same refusal as in the table above, this time to count how many sizes are tried before
    // the test gives up.
    system.refusedFormat = 0x1909;
    system.refusedWidth = 64;
    system.refusedHeight = 32;
    Ro3::String report;
    EXPECT_FALSE(system.CheckConfiguration(report));
    // All 16 sizes of the first format, then four and the refused one of the second.
    EXPECT_EQ(system.proxyTries, 16 + 5);
    EXPECT_EQ(std::string(report.GetText()).find("passed texture format test"), std::string::npos);
}

TEST(WglSystem, ADriverWithoutCompressionSwitchesItOff)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Lives outside the loop and the hook, because the renderers of both passes refer to it.
    SettingsTextureManager textures;
    Ro3::GetPlatformFactories().openGlRenderer = [&textures](Ro3::SdlWindow*, const Ro3::Renderer::FrameBufferDescription&,
                                                            int32_t, int32_t, Ro3::TextureManager* made,
                                                            Ro3::ShaderManager* shaders) -> Ro3::Renderer* {
        // A new renderer for each Run, all sharing the one recording manager.
        return new SettingsRenderer(textures, made, shaders);
    };
    for (bool compression : {true, false}) {
        // The recorder is shared by both passes, so the values of the first have to go before the
        // second is judged.
        textures.compression.clear();
        textures.maxSizes.clear();
        LogCapture log;
        {
            // The inner block ends the system, and with it the renderer, before the recorded
            // settings are compared.
            FactsSystem system;
            system.facts = Capable();
            system.facts.textureCompression = compression;
            ASSERT_EQ(system.Run(nullptr), 0);
            ASSERT_TRUE(log.Contains("WinSystem::CreateWindow: creating window successfully finished"))
                << "no headless OpenGL window";
        }
        // The message must appear exactly when compression is missing: both sides are flags, so an
        // unwanted message fails as surely as an absent one.
        EXPECT_EQ(log.Contains("texture compression not supported by hardware"), !compression) << compression;
        // With support the setter is not called at all and the manager keeps its own setting;
        // without it there is a single call with false.
        EXPECT_EQ(textures.compression, compression ? std::vector<bool>{} : std::vector<bool>{false});
        // The limit reported by the driver is passed on once in either case.
        EXPECT_EQ(textures.maxSizes, std::vector<int32_t>{4096});
    }
    // Drops the hook, which refers to a local of this test.
    Ro3::GetPlatformFactories().Clear();
}

namespace {

// The node is there while a texture manager lives, so it shows both that one was made and that it
// was deleted. Having no profile root counts as not attached.
bool StatisticsNodeAttached()
{
    Ro3::ProfileNode* root = Ro3::GetProfileRoot();
    return root != nullptr && root->FindChild("TobTextureManagerStatistics") != nullptr;
}

} // namespace

TEST(WglSystem, TheRendererGetsALoadingTextureManagerAndTheNullStandInOneThatLoadsNothing)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SettingsTextureManager textures;
    // Set inside the hook. The manager it points to is deleted with the system, so after the block
    // it may only be compared with null.
    const Ro3::TextureManagerImpl* handed = nullptr;
    Ro3::GetPlatformFactories().openGlRenderer = [&](Ro3::SdlWindow*, const Ro3::Renderer::FrameBufferDescription&,
                                                     int32_t, int32_t, Ro3::TextureManager* made,
                                                     Ro3::ShaderManager* shaders) -> Ro3::Renderer* {
        handed = dynamic_cast<Ro3::TextureManagerImpl*>(made);
        // EXPECT and not ASSERT, because ASSERT returns without a value and the lambda has to
        // return a renderer. The test for null below guards the calls instead.
        EXPECT_NE(handed, nullptr);
        if (handed != nullptr) {
            EXPECT_FALSE(handed->IsLoadingDisabled());
            EXPECT_TRUE(handed->GetCompression());
            // Without a system configuration the quality is the lowest.
            EXPECT_EQ(handed->GetTextureQuality(), 0);
        }
        return new SettingsRenderer(textures, made, shaders);
    };
    {
        FactsSystem system;
        system.facts = Capable();
        ASSERT_EQ(system.Run(nullptr), 0);
    }
    // Shows that the hook was called at all; otherwise the checks inside it would have been
    // skipped without notice.
    EXPECT_NE(handed, nullptr);
    Ro3::GetPlatformFactories().Clear();

    // Taken after the first system is gone, so that its shader manager does not enter the count.
    const int32_t liveShaderManagers = Ro3::ShaderManagerImpl::GetLiveCount();
    {
        LogCapture log;
        FactsSystem system;
        system.facts = Capable();
        ASSERT_EQ(system.Run(nullptr), 0);
        ASSERT_TRUE(log.Contains("WinSystem::CreateWindow: creating window successfully finished"))
            << "no headless OpenGL window";
        ASSERT_NE(system.GetRenderer(), nullptr);
        const auto* stand = dynamic_cast<Ro3::TextureManagerImpl*>(system.GetRenderer()->GetTextureManager());
        ASSERT_NE(stand, nullptr);
        EXPECT_TRUE(stand->IsLoadingDisabled());
        EXPECT_EQ(stand->GetRenderer(), system.GetRenderer());
        EXPECT_EQ(stand->GetMaxTextureSize(), 4096);
        EXPECT_TRUE(StatisticsNodeAttached());
        const auto* shaders = dynamic_cast<Ro3::ShaderManagerImpl*>(system.GetRenderer()->GetShaderManager());
        ASSERT_NE(shaders, nullptr);
        EXPECT_EQ(shaders->GetRenderer(), system.GetRenderer());
        // Exactly one more than before, so the system made a single shader manager and handed that
        // one over.
        EXPECT_EQ(Ro3::ShaderManagerImpl::GetLiveCount(), liveShaderManagers + 1);
    }
    // The renderer deleted both, and nothing else did: the statistics node is
    // gone and no shader manager is left.
    EXPECT_FALSE(StatisticsNodeAttached());
    EXPECT_EQ(Ro3::ShaderManagerImpl::GetLiveCount(), liveShaderManagers);
}

} // namespace WglSystemTestLocal
