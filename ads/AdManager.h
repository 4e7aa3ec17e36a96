#pragma once
// The one run-time owner of the in-game advertising: the shared ad
// definitions, the ad profile and GUI statistics of the current player, the
// ad log, and per player profile the collected ad statistics and race summary.
// It turns them into the text kept in the profile file and the text sent to
// the game server, and reads the stored text back at start-up. Invalid
// statistics never stop the game: they are logged and dropped.
#include "ads/AdCollection.h"
#include "ads/AdLog.h"
#include "ads/AdProfile.h"
#include "ads/AdResourceHandle.h"
#include "ads/AdStatsGui.h"
#include "ads/PlayerStatistics.h"
#include "ads/world/AdReplacer.h"
#include "ads/world/AdStatsWorld.h"
#include "app/application/AdManagerAccess.h"
#include "core/objects/Ptr.h"
#include "gui/elements/GuiAdAccess.h"
#include "net/protocol/NetworkAdManager.h"
#include "profile/store/ProfileHost.h"

#include <memory>
#include <vector>

namespace Ro3 {

class AdManagerHost;
class ProfileConfig;

class AdManager : public AdManagerAccess, public NetworkAdManager, public ProfileAdManager, public GuiAdProvider {
public:
    // Seconds between two network texts unless forced.
    static constexpr double kNetworkInterval = 600.0;
    // The layout version of a network record.
    static constexpr int32_t kNetworkRecordVersion = 2;

    // profileStore may be null (no stored ad log). The host must outlive the manager.
    AdManager(AdResource* resource, ProfileConfig* profileStore, AdManagerHost* host);
    ~AdManager() override;

    // AdManagerAccess
    void SetRenderer(Renderer* renderer) override;
    void LoadStatisticsData(ProfileConfigAccess* profileConfig) override;
    void GetStatisticsData(String& out) override;
    void GetNetworkData(String& out, bool force) override;
    void SetDebugDisplay(bool on) override;
    void Update(double appTime) override;
    void Destroy() override;
    void DebugAction() override;
    AdStatsGuiAccess* GetGuiAdStats() override { return mGuiStats.get(); }
    void AddScene(Node* scene, int32_t mode) override;
    void RemoveScene(Node* scene) override;
    void SetSceneActive(Node* scene, bool active) override;
    void SetCamera(Node* scene, Camera* camera) override;

    // Preparing a scene waits at most this long for its banner pictures;
    // pictures still loading then count as failed.
    static constexpr double kSceneLoadLimitSeconds = 30.0;
    void SetSceneLoadLimit(double seconds) { mSceneLoadLimit = seconds; }
    int32_t GetSceneCount() const { return static_cast<int32_t>(mScenes.size()); }
    // The world statistics of the scene, or null.
    AdStatsWorld* FindWorldStats(Node* scene) const;
    // The replacer that prepared the scene, or null.
    AdReplacer* FindReplacer(Node* scene) const;

    // NetworkAdManager
    void ClearStatisticsData() override;
    // ProfileAdManager
    void SetProfile(const String& nickname) override;
    // GuiAdProvider: the GUI ads of the current player.
    GuiAdAccess* FindGuiAd(const String& key) override;
    String GetAdSystemPath() const override;

    void LoadStatisticsText(const String& text);
    String GetStatisticsText();
    String GetNetworkText(bool force);
    void OnLogin(const String& name, const String& ignored);
    // The current profile's race summary, or null when it has no entry.
    PlayerStatistics* GetPlayerStatistics();
    // Drops the ad statistics of every profile; outside developer mode also
    // logs the severe error and asks for the emergency log.
    void ReportSevereError();

    String EncodeAdID(const String& gameId, const String& editionId, const String& installationId) const;
    bool CheckAdID(const String& text, const String& gameId, const String& editionId,
                   const String& installationId) const;

    AdStatsGui* GetGuiStats() const { return mGuiStats.get(); }
    AdProfile* GetAdProfile() const { return mAdProfile.Get(); }
    AdLog* GetAdLog() const { return mAdLog.get(); }
    AdResource* GetResource() const { return mResource.Get(); }
    const String& GetCurrentProfileName() const { return mCurrentProfile; }
    // The collection kept for the profile name, or null.
    AdCollection* FindCollection(const String& name);
    int32_t GetProfileEntryCount() const { return static_cast<int32_t>(mProfiles.size()); }

private:
    struct ProfileEntry {
        std::unique_ptr<AdCollection> collection;
        std::unique_ptr<PlayerStatistics> playerStatistics;
    };

    ProfileEntry* FindProfileEntry(const String& name);
    ProfileEntry* CreateEmptyProfileEntry(const String& name);
    ProfileEntry* CreateProfileEntry(const String& name, const String& adData, const String& playerData);
    bool LoadProfileStatistics(const String& name, const String& adData, const String& playerData);
    // Moves the running counts into the current profile's collection.
    void CollectStatistics();
    // The world statistics of that scene (every scene for null) too.
    void CollectSceneStatistics(Node* scene);
    struct SceneEntry;
    void PrepareScene(SceneEntry& entry);

    Renderer* mRenderer;
    AdResourceHandle mResource;
    ProfileConfig* mProfileStore;
    std::unique_ptr<AdStatsGui> mGuiStats;
    Ptr<AdProfile> mAdProfile;
    std::unique_ptr<AdLog> mAdLog;
    std::vector<ProfileEntry> mProfiles;
    struct SceneEntry {
        std::unique_ptr<AdStatsWorld> worldStats;
        int32_t mode = 0;
        bool active = false;
        std::unique_ptr<AdReplacer> replacer;
    };
    std::vector<SceneEntry> mScenes;
    double mSceneLoadLimit = kSceneLoadLimitSeconds;
    String mCurrentProfile;
    double mLastClearTime;
    AdManagerHost* mHost;
};

} // namespace Ro3
