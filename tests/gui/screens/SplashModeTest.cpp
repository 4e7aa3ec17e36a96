/*
 * Tests the mode that shows splash pictures one after another. Update drives its states: one step
 * initialises, the next looks up "splash1", and each picture then fades in, stays and fades out
 * before the next number is looked up, until a lookup finds nothing and the application is asked
 * to close the splash. The fixture replaces the application, the picture provider, the
 * configuration and the statistics with recorders, so the order of lookups, counts and closes can
 * be compared as plain lists. Settings and pictures have to be in place before the steps that read
 * them.
 */
#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/elements/GuiAdAccess.h"
#include "gui/screens/ScreenImage.h"
#include "gui/screens/SplashMode.h"
#include "gui/screens/SplashModeStates.h"
#include "render/LockableEffect.h"
#include "render/buffers/VertexAccess.h"
#include "scene/geometry/LMesh.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace SplashModeTestLocal {

using namespace Ro3;

class Ad : public GuiAdAccess {
public:
    Ad(int32_t slot, const char* file) : mSlot(slot), mFile(file) {}
    int32_t GetSlotId() const override { return mSlot; }
    // Size and corners are dummies; the tests depend on the slot and the file.
    void GetSize(float& width, float& height) const override { width = height = 1.0f; }
    void SetSize(float, float) override {}
    void GetCorner(int32_t, float& x, float& y) const override { x = y = 0.0f; }
    String GetImageFile() const override { return mFile; }

private:
    int32_t mSlot;
    String mFile;
};

class Ads : public GuiAdProvider {
public:
    GuiAdAccess* FindGuiAd(const String& key) override
    {
        // Recorded before the search, so a key that finds nothing is listed too. That is how the
        // tests see the lookup that ends the splash.
        lookups.push_back(key.GetText());
        auto found = ads.find(key.GetText());
        // The pointer leads into the map. std::map keeps its entries in place when others are
        // added, so it holds until that entry is erased or the map goes.
        return found != ads.end() ? &found->second : nullptr;
    }
    String GetAdSystemPath() const override { return "ads/"; }
    std::map<std::string, Ad> ads;
    std::vector<std::string> lookups;
};

// The edition's splash element as the configuration reads it.
class SplashConfig : public AppConfig {
public:
    SplashConfig() : AppConfig(NewDocument()) {}
    bool GetSplashTimes(float& fade, float& stay) override
    {
        // A negative time stands for a configuration without the element: the outputs stay
        // untouched and the mode uses its own times.
        if (fadeTime < 0.0f)
            return false;
        fade = fadeTime;
        stay = stayTime;
        return true;
    }
    bool GetSplashAllowSkip(bool& allow) override
    {
        // Three settings in one number: negative is not configured, 1 allows skipping and any
        // other value forbids it.
        if (allowSkip < 0)
            return false;
        allow = allowSkip == 1;
        return true;
    }
    bool GetScreenImageAspect(const String&, float&) override { return false; }
    float fadeTime = -1.0f;
    float stayTime = 0.0f;
    int allowSkip = -1;

private:
    // Static because it runs for the base class's constructor argument, before the members of this
    // object exist.
    static TiXmlDocument* NewDocument()
    {
        auto* document = new TiXmlDocument();
        document->Parse("<config/>");
        return document;
    }
};

class SplashApplication : public Ro3GuiTest::GuiTestApplication {
public:
    // Counts the request and closes nothing, so a test can go on looking at the mode and has to
    // deactivate it itself.
    void CloseSplash() override { ++closes; }
    AppConfig* GetAppConfig() const override { return config; }
    int closes = 0;
    AppConfig* config = nullptr;
};

struct Splash {
    Splash() : scope("<gui/>")
    {
        SetSystem(nullptr);
        scope.system.Adopt(&application);
        application.adManager = &stats;
        application.config = &config;
        // The provider, statistics and configuration are connected before Initialize, so the mode
        // never runs without them.
        scope.gui->SetGuiAdProvider(&ads);
        mode.Initialize();
    }
    ~Splash()
    {
        // The flag keeps a test that called Close from deactivating the mode a second time.
        if (active)
            mode.OnDeactivation();
    }
    void Activate()
    {
        mode.OnActivation(nullptr);
        active = true;
    }
    void Close()
    {
        mode.OnDeactivation();
        active = false;
    }
    void Step(double dt) { mode.Update(dt); }
    float Alpha()
    {
        ScreenImage* image = mode.GetScreenImage();
        // Reads one vertex of the first tile to stand for the whole picture. It needs a screen
        // image, so it may be called only while a picture is loaded.
        auto* tile = static_cast<LMesh*>(image->GetTiles()->GetChild(0));
        VertexInterface* vertices = tile->GetEffect(0)->GetVertexData();
        VertexAccess* access =
            vertices->GetVertexAccess(VertexInterface::READ, VertexDeclaration::USAGE_COLOR, 0, false);
        const uint32_t packed = *access->Get<uint32_t>(0);
        vertices->ReleaseVertexAccess(access);
        return static_cast<float>(packed >> 24) / 255.0f;
    }

    SplashApplication application;
    Ro3GuiTest::GuiScope scope;
    Ro3GuiTest::RecordingAdManager stats;
    SplashConfig config;
    Ads ads;
    // Declared after the application, scope, recorders and configuration it uses, so it is
    // destroyed before them.
    SplashMode mode;
    bool active = false;
};

TEST(SplashMode, WithoutAFirstPictureTheSplashClosesAtOnceShowingNothing)
{
    Splash splash;
    splash.Activate();
    splash.Step(0.02); // init
    splash.Step(0.02); // loading finds nothing
    EXPECT_EQ(1, splash.application.closes);
    EXPECT_EQ(nullptr, splash.mode.GetScreenImage());
    EXPECT_EQ((std::vector<std::string>{"splash1"}), splash.ads.lookups);
    EXPECT_TRUE(splash.stats.log.empty());
}

// Each picture is counted from its load until the next one is looked up;
// the last one's count stops when the missing next picture is looked up.
TEST(SplashMode, PicturesFollowEachOtherAndTheirStatisticsStopWhenTheNextIsLookedUp)
{
    Splash splash;
    splash.ads.ads.emplace("splash1", Ad(11, "first.png"));
    splash.ads.ads.emplace("splash2", Ad(12, "second.png"));
    splash.Activate();
    splash.Step(0.1);
    splash.Step(0.1);
    ASSERT_NE(nullptr, splash.mode.GetScreenImage());
    EXPECT_EQ("splash1", std::string(splash.mode.GetScreenImage()->GetName().GetText()));
    EXPECT_EQ((std::vector<std::string>{"begin 11"}), splash.stats.log);
    int frames = 0;
    // The frame limit ends the test with a failure instead of a hang if the splash never closes.
    while (splash.application.closes == 0 && frames < 1000) {
        splash.Step(0.1);
        ++frames;
    }
    EXPECT_EQ(1, splash.application.closes);
    EXPECT_EQ((std::vector<std::string>{"begin 11", "stop 11", "begin 12", "stop 12"}), splash.stats.log);
    EXPECT_EQ((std::vector<std::string>{"splash1", "splash2", "splash3"}), splash.ads.lookups);
    // Two pictures of 0.7 + 1.6 + 0.7 s each at 0.1 s a frame, plus the
    // frames that load and the one that finds no third picture.
    EXPECT_GE(frames, 60);
    // Twice 3.0 s at 0.1 s a frame is 60 frames. The six spare ones cover loading, the first frame
    // of a fade, which counts no time, and the last lookup.
    EXPECT_LE(frames, 66);
}

// Pictures of no statistics slot (slot -1, the content's own splash) show
// like the others but are counted by no slot: nothing begins or stops.
TEST(SplashMode, PicturesOfNoSlotShowUncounted)
{
    Splash splash;
    splash.ads.ads.emplace("splash1", Ad(-1, "first.png"));
    splash.ads.ads.emplace("splash2", Ad(-1, "second.png"));
    splash.Activate();
    splash.Step(0.1);
    splash.Step(0.1);
    ASSERT_NE(nullptr, splash.mode.GetScreenImage());
    int frames = 0;
    while (splash.application.closes == 0 && frames < 1000) {
        splash.Step(0.1);
        ++frames;
    }
    EXPECT_EQ(1, splash.application.closes);
    EXPECT_EQ((std::vector<std::string>{"splash1", "splash2", "splash3"}), splash.ads.lookups);
    // The message is evaluated when the check fails, so front() is not reached with an empty log.
    EXPECT_TRUE(splash.stats.log.empty()) << splash.stats.log.front();
}

TEST(SplashMode, TheFadeRunsInStaysAndRunsOutAndAFirstLongFrameStillShowsNothing)
{
    Splash splash;
    splash.config.fadeTime = 1.0f;
    splash.config.stayTime = 2.0f;
    splash.ads.ads.emplace("splash1", Ad(11, "first.png"));
    splash.Activate();
    splash.Step(0.1);
    splash.Step(0.1);
    ASSERT_TRUE(splash.mode.IsActiveType(StateSplashModeFading::TYPE));
    struct Row {
        double dt;
        float alpha;
    };
    // Elapsed after each frame: 0 (the first frame counts nothing), 0.5,
    // 1.5, 3.5 and 3.75.
    const Row rows[] = {{5.0, 0.0f}, {0.5, 0.5f}, {1.0, 1.0f}, {2.0, 0.5f}, {0.25, 0.25f}};
    // With a fade of 1 s and a stay of 2 s a picture lasts 4 s, and on the way out alpha is the
    // time left: 4 - 3.5 = 0.5 and 4 - 3.75 = 0.25. The 5 s frame would have passed the whole
    // picture if it counted.
    for (const Row& row : rows) {
        splash.Step(row.dt);
        EXPECT_NEAR(row.alpha, splash.Alpha(), 1.0f / 255.0f) << "after a frame of " << row.dt;
    }
    // 3.75 + 0.5 = 4.25 passes the end at 4 s, so the mode goes back to loading to look for the
    // next picture.
    splash.Step(0.5);
    EXPECT_TRUE(splash.mode.IsActiveType(StateSplashModeLoading::TYPE));
}

TEST(SplashMode, AKeyClosesTheSplashOnlyWhenSkippingIsAllowed)
{
    // -1 leaves the setting out of the configuration, and the expectation below makes skipping
    // allowed in that case.
    for (int allowSkip : {-1, 1, 0}) {
        SCOPED_TRACE(allowSkip);
        Splash splash;
        splash.config.allowSkip = allowSkip;
        splash.ads.ads.emplace("splash1", Ad(11, "first.png"));
        splash.Activate();
        splash.Step(0.1);
        splash.Step(0.1);
        Ptr<KeyEvent> key = Ro3GuiTest::MakeKeyboardKey(57, true);
        const bool skips = allowSkip != 0;
        EXPECT_EQ(skips, splash.mode.HandleEvent(key.Get()));
        EXPECT_EQ(skips ? 1 : 0, splash.application.closes);
        EXPECT_EQ(skips, splash.mode.IsSkipAllowed());
    }
}

// Closing the splash during a picture stops that picture's count too, so
// no statistics run on for a picture nobody sees.
TEST(SplashMode, ClosingDuringAPictureStopsItsStatistics)
{
    Splash splash;
    splash.ads.ads.emplace("splash1", Ad(11, "first.png"));
    splash.ads.ads.emplace("splash2", Ad(12, "second.png"));
    splash.Activate();
    // 35 steps are 3.5 s: beyond the first picture's 3.0 s and its loading, and well before the
    // second one ends.
    for (int i = 0; i < 35; ++i)
        splash.Step(0.1);
    ASSERT_EQ("splash2", std::string(splash.mode.GetScreenImage()->GetName().GetText()));
    Ptr<KeyEvent> key = Ro3GuiTest::MakeKeyboardKey(57, true);
    ASSERT_TRUE(splash.mode.HandleEvent(key.Get()));
    // The key merely asked the application to close. Deactivating the mode is what must stop slot
    // 12 and drop the image.
    splash.Close();
    EXPECT_EQ((std::vector<std::string>{"begin 11", "stop 11", "begin 12", "stop 12"}), splash.stats.log);
    EXPECT_EQ(nullptr, splash.mode.GetScreenImage());
}

TEST(SplashMode, TheApplicationMakesTheSplashModeThroughItsFactory)
{
    ASSERT_TRUE(GetServiceFactories().splashMode);
    // The factory hands over a raw pointer that the caller has to delete.
    std::unique_ptr<Mode> made(GetServiceFactories().splashMode());
    EXPECT_TRUE(made->IsExactly(SplashMode::TYPE));
}

} // namespace SplashModeTestLocal
