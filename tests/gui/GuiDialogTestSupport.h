#pragma once
// What the dialog, stack and animator tests share: dialogs built from XML text
// the way the GUI system loads a template (tag "button" a button, tags "tr",
// "td" and "layout" layouts, any other tag a plain element), laid out and told
// that their layout is complete; a stack on the test system's GUI system; and
// a switch for the texture manager's answer.
#include "gui/GuiTestSupport.h"
#include "gui/animators/GuiAnimators.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/dialogs/GuiHUD.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/stack/GuiStack.h"
#include "gui/stack/GuiRenderObjectAccess.h"
#include "gui/widgets/GuiButton.h"
#include "app/application/AdManagerAccess.h"
#include "app/application/AdStatsGuiAccess.h"
#include "app/application/Application.h"
#include "app/application/ProfileConfigAccess.h"
#include "net/records/PrivateTournamentInfo.h"

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace Ro3GuiTest {

// A plain element of a dialog.
class PlainElement : public Ro3::GuiElement {
public:
    PlainElement(Ro3::GuiDialog* owner, TiXmlElement* xml) : Ro3::GuiElement(owner, xml) {}
};

// Builds the element and its children as the GUI system's Load does.
inline Ro3::GuiElement* BuildDialogElement(TiXmlElement* xml, Ro3::GuiStack* stack, Ro3::GuiDialog* owner)
{
    const std::string tag = xml->Value();
    Ro3::GuiElement* element = nullptr;
    Ro3::GuiDialog* childOwner = owner;
    if (tag == "dialog") {
        auto* dialog = new Ro3::GuiDialog(stack, xml);
        element = dialog;
        childOwner = dialog;
    } else if (tag == "hud") {
        auto* hud = new Ro3::GuiHUD(stack, xml);
        element = hud;
        childOwner = hud;
    } else if (tag == "button") {
        element = new Ro3::GuiButton(owner, xml);
    } else if (tag == "tr") {
        element = new Ro3::GuiLayout(owner, xml, Ro3::GuiLayout::DIRECTION_HORIZONTAL);
    } else if (tag == "td" || tag == "layout") {
        element = new Ro3::GuiLayout(owner, xml, Ro3::GuiLayout::DIRECTION_VERTICAL);
    } else {
        element = new PlainElement(owner, xml);
    }
    element->ReleaseAttributeReader();
    element->BuildSceneNode();
    if (auto* container = dynamic_cast<Ro3::GuiContainer*>(element))
        for (TiXmlElement* child = xml->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
            container->AddChild(BuildDialogElement(child, stack, childOwner));
    return element;
}

// A dialog from its template text, laid out on the full width and completed.
// The text must stay alive as long as the dialog: keep the document.
struct DialogFixture {
    explicit DialogFixture(const char* xml, Ro3::GuiStack* stack = nullptr)
    {
        document.Parse(xml);
        dialog = dynamic_cast<Ro3::GuiDialog*>(BuildDialogElement(document.RootElement(), stack, nullptr));
        dialog->ScaleWidth(1.0f);
        Ro3::GuiEventLayoutComplete complete;
        dialog->OnGuiEvent(&complete);
    }
    template <class T = Ro3::GuiElement> T* Find(const char* id)
    {
        return dynamic_cast<T*>(dialog->FindElementById(id, false));
    }

    TiXmlDocument document;
    Ro3::GuiDialog* dialog = nullptr;
};

// Makes the texture manager's answer the test's while it lives.
class TexturesPending {
public:
    explicit TexturesPending(bool pending)
    {
        value = pending;
        Ro3::GuiLoadTexturesAnimator::SetTexturesPendingQuery([] { return value; });
    }
    ~TexturesPending() { Ro3::GuiLoadTexturesAnimator::SetTexturesPendingQuery(nullptr); }
    TexturesPending(const TexturesPending&) = delete;
    TexturesPending& operator=(const TexturesPending&) = delete;
    void Set(bool pending) { value = pending; }

    static inline bool value = false;
};

inline Ro3::Ptr<Ro3::KeyEvent> MakeKeyboardKey(int32_t key, bool pressed, wchar_t value = 0)
{
    Ro3::Ptr<Ro3::KeyEvent> event(new Ro3::KeyEvent());
    event->Set(0, key, value, pressed, nullptr);
    return event;
}

// An element that draws a scene of its own with its own camera, as models and
// scroll views do; it counts its draws.
class RenderElement : public Ro3::GuiElement, public Ro3::GuiRenderObjectAccess {
public:
    RenderElement(Ro3::GuiDialog* owner, TiXmlElement* xml) : Ro3::GuiElement(owner, xml) {}
    bool HasCamera() const override { return true; }
    void DrawScene() override { ++draws; }
    int draws = 0;
};

// An application whose time, chat mode, ad manager, resource manager,
// configuration, menu music, profile store and active profile the test sets (the test keeps them); it records the GUI events and button clicks handed to it.
class GuiTestApplication : public Ro3::Application {
public:
    bool Startup(Ro3::CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument* document) override
    {
        delete document;
        return nullptr;
    }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    bool HandleEvent(Ro3::Event* event) override
    {
        handledEvents.push_back(event != nullptr ? event->GetType().GetName() : "");
        return false;
    }
    void OnButtonActivated() override { ++buttonClicks; }
    // Track, weather and match id of each friend-match race asked for.
    void StartFriendMatchRace(int32_t trackId, int32_t weatherId, int32_t matchId) override
    {
        friendMatchRaces.push_back({trackId, weatherId, matchId});
    }
    std::vector<std::vector<int32_t>> friendMatchRaces;
    double GetTime() const override { return time; }
    Ro3::Mode* GetXmppMode() const override { return chatMode; }
    Ro3::Mode* GetCommonMode() const override
    {
        return commonMode != nullptr ? commonMode : Ro3::Application::GetCommonMode();
    }
    void StartGroupRace(int32_t groupRaceId, const Ro3::PrivateTournamentInfo& record) override
    {
        startedGroupRaces.push_back(groupRaceId);
        startedGroupRaceTracks.push_back(record.value1);
    }
    Ro3::AdManagerAccess* GetAdManager() const override { return adManager; }
    Ro3::AchievementManagerAccess* GetAchievementManager() const override { return achievementManager; }
    Ro3::ResourceManager* GetResourceManager() override
    {
        return resources != nullptr ? resources : Ro3::Application::GetResourceManager();
    }
    Ro3::ProfileAccess* GetActiveProfile() const override
    {
        if (profile != nullptr)
            return profile;
        if (profileConfig != nullptr)
            return profileConfig->FindProfile(profileConfig->GetActiveProfileId());
        return Ro3::Application::GetActiveProfile();
    }
    Ro3::SoundChannelAccess* GetMenuMusic() const override
    {
        return menuMusic != nullptr ? menuMusic : Ro3::Application::GetMenuMusic();
    }
    Ro3::AppConfig* GetAppConfig() const override
    {
        return appConfig != nullptr ? appConfig : Ro3::Application::GetAppConfig();
    }
    Ro3::ProfileConfigAccess* GetProfileConfig() const override
    {
        return profileConfig != nullptr ? profileConfig : Ro3::Application::GetProfileConfig();
    }

    double time = 0.0;
    Ro3::ResourceManager* resources = nullptr;
    Ro3::ProfileAccess* profile = nullptr;
    // Without a set profile, the active profile of this store.
    Ro3::ProfileConfigAccess* profileConfig = nullptr;
    Ro3::AppConfig* appConfig = nullptr;
    Ro3::SoundChannelAccess* menuMusic = nullptr;
    Ro3::Mode* chatMode = nullptr;
    Ro3::Mode* commonMode = nullptr;
    std::vector<int32_t> startedGroupRaces;
    std::vector<int32_t> startedGroupRaceTracks;
    Ro3::AdManagerAccess* adManager = nullptr;
    Ro3::AchievementManagerAccess* achievementManager = nullptr;
    std::vector<std::string> handledEvents;
    int buttonClicks = 0;
};

// GUI ad statistics that record the slots begun and stopped.
class RecordingAdManager : public Ro3::AdManagerAccess, public Ro3::AdStatsGuiAccess {
public:
    void SetRenderer(Ro3::Renderer*) override {}
    void LoadStatisticsData(Ro3::ProfileConfigAccess*) override {}
    void GetStatisticsData(Ro3::String&) override {}
    void GetNetworkData(Ro3::String&, bool) override {}
    void SetDebugDisplay(bool) override {}
    void Update(double) override {}
    void Destroy() override {}
    void DebugAction() override {}
    Ro3::AdStatsGuiAccess* GetGuiAdStats() override { return this; }
    void GuiAdBegin(int32_t slotId, float, float) override { log.push_back("begin " + std::to_string(slotId)); }
    void AdStop(int32_t slotId) override { log.push_back("stop " + std::to_string(slotId)); }
    std::vector<std::string> log;
};

// The GUI test system with an application on it, and the factories the
// templates of these tests use: dialog, hud, button, "render" (a render
// element) and "e" (a plain element).
class StackScope {
public:
    explicit StackScope(const char* guiXml) : gui(guiXml)
    {
        Ro3::SetSystem(nullptr);
        gui.system.Adopt(&application);
        gui.gui->RegisterDialogFactory("dialog", [](Ro3::GuiStack* stack, TiXmlElement* xml) -> Ro3::GuiElement* {
            return new Ro3::GuiDialog(stack, xml);
        });
        gui.gui->RegisterDialogFactory("hud", [](Ro3::GuiStack* stack, TiXmlElement* xml) -> Ro3::GuiElement* {
            return new Ro3::GuiHUD(stack, xml);
        });
        gui.gui->RegisterElementFactory("button", [](Ro3::GuiDialog* owner, TiXmlElement* xml) -> Ro3::GuiElement* {
            return new Ro3::GuiButton(owner, xml);
        });
        gui.gui->RegisterElementFactory("render", [](Ro3::GuiDialog* owner, TiXmlElement* xml) -> Ro3::GuiElement* {
            return new RenderElement(owner, xml);
        });
        gui.gui->RegisterElementFactory("e", [](Ro3::GuiDialog* owner, TiXmlElement* xml) -> Ro3::GuiElement* {
            return new PlainElement(owner, xml);
        });
    }
    StackScope(const StackScope&) = delete;
    StackScope& operator=(const StackScope&) = delete;

    GuiTestApplication application;
    GuiScope gui;
};

} // namespace Ro3GuiTest
