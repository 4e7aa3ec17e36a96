#pragma once
// The running program as the track and skier resources see it, for the
// programs that load the generated demo content without the game: the
// content folder's files, loaded at once on the calling thread, the
// generated configuration with the edition "demo", every scenery on, no
// renderer. Installed as the resource host and the track resources' host for
// its life.
#include "app/console/PropertyContainer.h"
#include "app/resources/ResourceHost.h"
#include "app/resources/ResourceManager.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "core/system/Log.h"
#include "profile/config/GameAppConfig.h"
#include "race/resources/SkierResource.h"
#include "race/resources/TrackResource.h"
#include "race/resources/TrackResourceHost.h"
// What the track resource holds, complete for its handles.
#include "core/scene/PolySoup.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "race/resources/MaterialP.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/cameras/ReplayCamera.h"

#include <tinyxml.h>

#include <memory>
#include <string>

namespace Ro3 {

class DemoContentHost : public ResourceHost, public TrackResourceHost {
public:
    explicit DemoContentHost(const std::string& content) : mFiles(new FileIO())
    {
        mFiles->AddSearchPath(content.c_str(), false, false);
        auto* document = new TiXmlDocument("AppConfig.xml");
        if (!document->LoadFile((content + "AppConfig.xml").c_str()))
            LogError("DemoContentHost: '%sAppConfig.xml' not loaded", content.c_str());
        mConfig = std::make_unique<GameAppConfig>(document);
        mContext.SetString("edition", "demo");
        mConfig->SetAppContext(&mContext);
        SetResourceHost(this);
        TrackResourceHost::Install(this);
    }
    ~DemoContentHost() override
    {
        TrackResourceHost::Install(nullptr);
        SetResourceHost(nullptr);
    }

    ResourceManager* GetResourceManager() override { return &manager; }
    FileIO* GetFileAccess() override { return mFiles.Get(); }
    TaskManager* GetTaskManager() override { return nullptr; }
    bool IsSampleLoaded(int32_t) override { return true; }

    GameAppConfig* GetConfig() override { return mConfig.get(); }
    String GetEdition() override { return "demo"; }
    int32_t GetScenery() override { return 2; }
    // The scene file the game names for the game "ski".
    String GetSceneFileName(const String& trackName) override { return "scene/" + trackName + "/scene_ski"; }
    Renderer* GetRenderer() override { return renderer; }
    bool AreEffectsEnabled() override { return false; }
    float GetScreenRatio() override { return 4.0f / 3.0f; }
    void BindToRenderer(Spatial*) override {}
    void AddAdScene(Node*) override {}
    void RemoveAdScene(Node*) override {}
    void ReleaseCachedFiles() override {}

    Ptr<FileIO> GetFiles() const { return mFiles; }

    // Loads the demo track (track id 1, default weather, with the sky box)
    // and the skier with the demo edition's styles as a race loads them:
    // both prepared, loaded and initialised. False when a load failed.
    bool LoadTrackAndSkier(Ptr<TrackResource>& track, Ptr<SkierResource>& skier)
    {
        track = new TrackResource(1, "scene/demo/", "demo", "scene/sbox", "featuremap.png",
                                  ColorRGBA(0.3f, 0.3f, 0.4f, 0.5f), 1);
        SkierResource::StyleCounts counts;
        counts.dress = 4;
        counts.equipment = 3;
        counts.helmet = 2;
        skier = new SkierResource(counts, String());
        manager.PrepareAll();
        const bool loaded = manager.AllLoaded() && !track->HasFailed() && !skier->HasFailed();
        manager.InitializeAll();
        return loaded;
    }

    ResourceManager manager;
    Renderer* renderer = nullptr;

private:
    Ptr<FileIO> mFiles;
    std::unique_ptr<GameAppConfig> mConfig;
    PropertyContainer mContext;
};

} // namespace Ro3
