#include "app/application/Application.h"
#include "app/application/ServiceFactories.h"
#include "core/profiling/SectionProfiler.h"
#include "app/application/ApplicationTestDoubles.h"
#include "support/LogCapture.h"
#include "support/ServiceFactoriesScope.h"
#include "app/system/SystemTestDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ApplicationUpdateTestLocal {

using namespace Ro3Test;

namespace {

// A running application on a test system with a renderer, a GUI system, a
// protocol, a sound renderer and an ad manager that all write one journal.
struct Frame : public ::testing::Test {
    // First, so that it gives the table back after every other member is gone.
    ServiceFactoriesScope services;
    Frame() : renderer(journal), app(journal), bottom(journal, "bottom"), top(journal, "top")
    {
        system.renderer = &renderer;
        system.SetGuiSystem(new JournalGui(journal));
        protocol = new JournalProtocol(journal);
        system.SetProtocol(protocol);
        system.SetSoundRenderer(new JournalSoundRenderer(journal));
        EXPECT_TRUE(system.Adopt(&app));
        Ro3::GetServiceFactories().adManager = [this](Ro3::AppConfig*, Ro3::ProfileConfigAccess*) {
            return new JournalAdManager(journal);
        };
        app.Startup(nullptr);
        app.OpenMode(&bottom, nullptr);
        app.OpenMode(&top, nullptr);
        journal.clear();
    }
    ~Frame() override
    {
        app.CloseAllModes();
        Ro3::GetServiceFactories().Clear();
    }

    Journal journal;
    TestSystem system;
    JournalRenderer renderer;
    JournalProtocol* protocol = nullptr;
    TestApplication app;
    JournalMode bottom;
    JournalMode top;
};

std::vector<std::string> ProfilerSections(Ro3::SectionProfiler* profiler)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < profiler->GetEntryCount(); ++i)
        names.emplace_back(profiler->GetEntry(i)->name.GetText());
    return names;
}

} // namespace

TEST_F(Frame, SectionsRunInTheirFixedOrder)
{
    app.Update(0.02);
    EXPECT_EQ(journal, (Journal{"network", "frametime", "update:bottom:0.02", "update:top:0.02", "guiupdate",
                                "textureprepare", "clear", "draw:bottom", "draw:top", "guidraw", "sound", "ads",
                                "display"}));
    EXPECT_EQ(ProfilerSections(app.GetProfiler()),
              (std::vector<std::string>{"TotalElapsed", "network", "modeupdate", "guiupdate", "textureprepare",
                                        "soundupdate", "clearbuffers", "modedraw", "guidraw", "displaybackbuffer"}));
    EXPECT_DOUBLE_EQ(renderer.lastAppTime, 0.02);
    EXPECT_DOUBLE_EQ(renderer.lastFrameTime, 0.02);
}

TEST_F(Frame, TimesAddUpOverFrames)
{
    app.Update(0.25);
    app.Update(0.5);
    EXPECT_DOUBLE_EQ(app.GetTime(), 0.75);
    EXPECT_FLOAT_EQ(app.GetLastFrameTime(), 0.5f);
    EXPECT_DOUBLE_EQ(renderer.lastAppTime, 0.75);
    EXPECT_EQ(app.GetProfiler()->GetTotalElapsed()->count, 2);
}

TEST_F(Frame, AMinimisedFrameRunsOnlyTheNetworkAndSleeps)
{
    system.minimized = true;
    app.Update(0.1);
    EXPECT_EQ(journal, (Journal{"network", "frametime"}));
    EXPECT_EQ(system.sleeps, (std::vector<int32_t>{10}));
    EXPECT_TRUE(app.IsMinimizedFrame());
    EXPECT_DOUBLE_EQ(app.GetTime(), 0.1);

    system.minimized = false;
    journal.clear();
    app.Update(0.1);
    EXPECT_EQ(journal.size(), 13u);
    EXPECT_EQ(system.sleeps.size(), 1u);
}

TEST_F(Frame, TheRendererKeepsItsOwnClockWhenItSaysSo)
{
    renderer.ownClock = true;
    app.Update(0.02);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "frametime"), 0);
    EXPECT_EQ(renderer.lastAppTime, -1.0);
}

TEST_F(Frame, AValidationRaceStepsTwoSecondsAFrame)
{
    Ro3::GetServiceFactories().raceMode = [this] { return new JournalMode(journal, "race"); };
    Ro3::GetServiceFactories().validationMode = [this](Ro3::Mode*, int32_t, int32_t, int32_t, bool) {
        return new JournalMode(journal, "validation");
    };
    app.CloseAllModes();
    app.OpenValidationMode(3, 1, -1, true);
    ASSERT_NE(app.GetValidationRaceMode(), nullptr);
    app.OpenMode(app.GetValidationRaceMode(), nullptr);
    journal.clear();
    app.Update(0.02);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "update:validation:0.02"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "update:race:2.00"), journal.end());
}

TEST_F(Frame, OnlyTheValidationsOwnRaceStepsTwoSeconds)
{
    struct Case {
        const char* name;
        bool withValidation;
        const char* raceLine;
    };
    const Case cases[] = {
        {"with a validation mode", true, "update:race:2.00"},
        {"without one", false, "update:race:0.02"},
    };
    for (const Case& c : cases) {
        Ro3::GetServiceFactories().raceMode = [this] { return new JournalMode(journal, "race"); };
        Ro3::GetServiceFactories().validationMode = [this, &c](Ro3::Mode*, int32_t, int32_t, int32_t,
                                                               bool) -> Ro3::Mode* {
            return c.withValidation ? new JournalMode(journal, "validation") : nullptr;
        };
        app.CloseAllModes();
        app.OpenValidationMode(3, 1, -1, true);
        ASSERT_NE(app.GetValidationRaceMode(), nullptr) << c.name;
        app.OpenMode(app.GetValidationRaceMode(), nullptr);
        // Another race beside it runs at the frame's time.
        JournalMode otherRace(journal, "other");
        app.OpenMode(&otherRace, nullptr);
        journal.clear();
        app.Update(0.02);
        EXPECT_NE(std::find(journal.begin(), journal.end(), c.raceLine), journal.end()) << c.name;
        EXPECT_NE(std::find(journal.begin(), journal.end(), "update:other:0.02"), journal.end()) << c.name;
        app.CloseAllModes();
    }
}

namespace {

// The doubles of a frame, each writing its call followed by "@" and the
// profiler section running at the time of the call.
struct SectionFrame : public ::testing::Test {
    // First, so that it gives the table back after every other member is gone.
    ServiceFactoriesScope services;
    class Mode : public JournalMode {
    public:
        Mode(SectionFrame& frame, const std::string& name) : JournalMode(frame.journal, name), frame(frame) {}
        void Update(double frameTime) override
        {
            JournalMode::Update(frameTime);
            frame.Mark();
        }
        void Draw() override
        {
            JournalMode::Draw();
            frame.Mark();
        }
        SectionFrame& frame;
    };
    class Gui : public JournalGui {
    public:
        explicit Gui(SectionFrame& frame) : JournalGui(frame.journal), frame(frame) {}
        void Update() override
        {
            JournalGui::Update();
            frame.Mark();
        }
        void Draw() override
        {
            JournalGui::Draw();
            frame.Mark();
        }
        SectionFrame& frame;
    };
    class Protocol : public JournalProtocol {
    public:
        explicit Protocol(SectionFrame& frame) : JournalProtocol(frame.journal), frame(frame) {}
        void Update(double time) override
        {
            JournalProtocol::Update(time);
            frame.Mark();
        }
        SectionFrame& frame;
    };
    class Sound : public JournalSoundRenderer {
    public:
        explicit Sound(SectionFrame& frame) : JournalSoundRenderer(frame.journal), frame(frame) {}
        void Update(double time) override
        {
            JournalSoundRenderer::Update(time);
            frame.Mark();
        }
        SectionFrame& frame;
    };
    class Ads : public JournalAdManager {
    public:
        explicit Ads(SectionFrame& frame) : JournalAdManager(frame.journal), frame(frame) {}
        void Update(double time) override
        {
            JournalAdManager::Update(time);
            frame.Mark();
        }
        SectionFrame& frame;
    };
    class Textures : public JournalTextureManager {
    public:
        explicit Textures(SectionFrame& frame) : JournalTextureManager(frame.journal), frame(frame) {}
        void PrepareTextures() override
        {
            JournalTextureManager::PrepareTextures();
            frame.Mark();
        }
        SectionFrame& frame;
    };
    class Screen : public JournalRenderer {
    public:
        explicit Screen(SectionFrame& frame) : JournalRenderer(frame.journal), frame(frame), sectionTextures(frame) {}
        void SetFrameTime(double appTime, double frameTime) override
        {
            JournalRenderer::SetFrameTime(appTime, frameTime);
            frame.Mark();
        }
        void ClearBuffers() override
        {
            JournalRenderer::ClearBuffers();
            frame.Mark();
        }
        void DisplayBackBuffer() override
        {
            JournalRenderer::DisplayBackBuffer();
            frame.Mark();
        }
        Ro3::TextureManager* GetTextureManager() override { return &sectionTextures; }
        SectionFrame& frame;
        Textures sectionTextures;
    };

    SectionFrame() : screen(*this), app(journal), bottom(*this, "bottom"), top(*this, "top")
    {
        system.renderer = &screen;
        system.SetGuiSystem(new Gui(*this));
        system.SetProtocol(new Protocol(*this));
        system.SetSoundRenderer(new Sound(*this));
        EXPECT_TRUE(system.Adopt(&app));
        Ro3::GetServiceFactories().adManager = [this](Ro3::AppConfig*, Ro3::ProfileConfigAccess*) {
            return new Ads(*this);
        };
        app.Startup(nullptr);
        app.OpenMode(&bottom, nullptr);
        app.OpenMode(&top, nullptr);
        journal.clear();
    }
    ~SectionFrame() override
    {
        app.CloseAllModes();
        Ro3::GetServiceFactories().Clear();
    }
    std::string Section() const
    {
        const char* name = app.GetProfiler()->GetCurrentSection();
        return name != nullptr ? name : "none";
    }
    void Mark() { journal.back() += "@" + Section(); }

    Journal journal;
    TestSystem system;
    Screen screen;
    TestApplication app;
    Mode bottom;
    Mode top;
};

} // namespace

TEST_F(SectionFrame, EachCallFallsInsideItsNamedSection)
{
    app.Update(0.02);
    EXPECT_EQ(journal, (Journal{"network@network", "frametime@network", "update:bottom:0.02@modeupdate",
                                "update:top:0.02@modeupdate", "guiupdate@guiupdate", "textureprepare@textureprepare",
                                "clear@clearbuffers", "draw:bottom@modedraw", "draw:top@modedraw", "guidraw@guidraw",
                                "sound@guidraw", "ads@guidraw", "display@displaybackbuffer"}));
    EXPECT_EQ(Section(), "none");

    journal.clear();
    system.minimized = true;
    app.Update(0.02);
    EXPECT_EQ(journal, (Journal{"network@network", "frametime@network"}));
    EXPECT_EQ(Section(), "none");
}

TEST_F(Frame, MouseMovementIsTakenOncePerFrame)
{
    auto* table = new TestKeyStateTable();
    table->moveX = 0.5f;
    table->moveY = 0.25f;
    system.SetKeyStateTable(table);
    app.Update(0.02);
    float dx = 0.0f;
    float dy = 0.0f;
    app.GetMouseMovement(dx, dy);
    EXPECT_FLOAT_EQ(dx, 0.5f);
    EXPECT_FLOAT_EQ(dy, 0.25f);
    app.Update(0.02);
    app.GetMouseMovement(dx, dy);
    EXPECT_EQ(dx, 0.0f);
}

} // namespace ApplicationUpdateTestLocal
