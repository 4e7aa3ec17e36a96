// The profile file is the player's own file on disk: a crash, a full disk or a
// hand edit may leave any bytes in it. Any bytes must pass the XML loader's
// checks or be refused, and a loaded store must survive every getter, the
// player statistics, adding, renaming, removing and saving; what it saves
// must load again whole.
#include "app/config/XmlDocumentLoader.h"
#include "net/records/NamedObjectItem.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileConfig.h"
#include "profile/store/ProfileHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tinyxml.h>
#include <unistd.h>

namespace ProfileFuzzLocal {

namespace {
// Turns one input into a profile document, drives a whole profile store with it and aborts when
// the store breaks a promise. The text becomes a TiXmlDocument, which a config loads; the config
// builds its profiles through the factory overrides and asks the stub host for its surroundings.
// Exercise then reads and changes the profiles, and the edited store is saved and loaded into a
// second config for comparison. The document's name, the checks and the clean-up share the one
// path from SavePath, so a file left there must be removed before the save is judged.
class QuietHost : public Ro3::ProfileHost {
public:
    TiXmlDocument* LoadTemplate(const Ro3::String&) override
    {
        auto* document = new TiXmlDocument("defaultprofile.xml");
        // The values match what Exercise asks for: track t with weather 1 is the pair given to
        // GetTrainingRace, and box_ask and fast are the options it sets and reads. Changing a name
        // here leaves those calls without a template entry to find.
        document->Parse("<d><gameoptions box_ask='1' fast='0'/><sound global='0.5'/>"
                        "<trainingraces><trainingrace track='t' weather='1' racedata='r'/></trainingraces></d>");
        return document;
    }
    Ro3::ProfileAdManager* GetAdManager() override { return nullptr; }
    Ro3::ProfileSoundRenderer* GetSoundRenderer() override { return nullptr; }
    int32_t GetDefaultPlayerCountry() override { return 3; }
    // A fixed clock keeps a run repeatable: the same input meets the same time on replay.
    double GetTime() override { return 1.0; }
};

class FuzzProfileConfig : public Ro3::ProfileConfig {
public:
    explicit FuzzProfileConfig(Ro3::ProfileHost* host) : Ro3::ProfileConfig(host) {}

protected:
    Ro3::Profile* CreateProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        // Both factories return a GameProfile, whether the profile comes from the file or is newly
        // added, so the dynamic_cast in Exercise succeeds and its game-only part runs for either
        // kind.
        return new Ro3::GameProfile(this, element, id);
    }
    Ro3::Profile* CreateNewProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        return new Ro3::GameProfile(this, element, id);
    }
};

// Saves go to memory-backed storage when there is some: every input is saved.
// The path lives in a plain buffer, never destroyed: the exit handler that
// removes the file runs after static strings are gone.
std::string SavePath()
{
    // An empty buffer means the path is not built yet. The first call fills it and later calls
    // return the same text; the process id in the name keeps fuzzers running side by side off each
    // other's file.
    static char path[256] = "";
    if (path[0] == '\0')
        std::snprintf(path, sizeof path, "%s/ro3-profile-fuzz-%d.xml",
                      access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp", static_cast<int>(getpid()));
    return path;
}

// When nothing was saved, unlink merely fails and the result is ignored, so this may be called at
// any time.
void RemoveSaved() { unlink(SavePath().c_str()); }

// The getters come first, so they meet the values as loaded; the setters at the end then overwrite
// some of them, and those edits go into the later save. Most results are dropped, because
// surviving the call is what is tested.
void Exercise(Ro3::Profile& profile)
{
    profile.GetNickname();
    profile.GetUsername();
    profile.GetPassword();
    profile.CanAutoLogin();
    profile.IsMature();
    profile.IsBeginner();
    profile.GetHint();
    profile.GetRanking();
    profile.GetSawUrl();
    const double volume = profile.GetGlobalVolume() + profile.GetAvatarVolume() + profile.GetEffectsVolume() +
                          profile.GetInterfaceVolume() + profile.GetMusicVolume();
    (void)volume;
    profile.GetShowGhost();
    profile.GetShowMineGhost();
    profile.GetGhostProfileIndex();
    profile.GetGhostMode();
    profile.GetGhostParameter();
    profile.ShouldShowHelpBox("intro");
    std::vector<Ro3::String> seen;
    profile.GetSeenHelpBoxes(seen);
    profile.IsMessageAsked("quit");
    profile.GetMessageAction("quit");
    profile.GetTrack();
    profile.GetWeather();
    profile.GetRaceKind();
    profile.GetTrackCount();
    profile.GetVehicleName();
    profile.GetGear();
    profile.GetCamera();
    profile.GetExitBanner();
    profile.GetInterval();
    Ro3::Profile::GameOptions options;
    profile.GetGameOptions(options);
    profile.GetGameOption("fast");
    profile.GetFriendMatchPlayers();
    profile.GetRankingParam();
    profile.GetVideoType();
    profile.GetVideoResolutionX();
    profile.GetVideoBitrate();
    profile.GetOnlineAppearance();
    profile.GetOnlineControls();
    profile.GetPlayerCountry();
    profile.PlayerStatisticsToString(true);
    profile.PlayerStatisticsToString(false);
    // Saving before loading means the load reads back what this profile has just written.
    profile.SavePlayerStatistics();
    profile.LoadPlayerStatistics();
    // The list groups, the online texts and the chat settings.
    std::vector<Ro3::TrainingRaceEntry> training;
    profile.GetTrainingRaces(training);
    Ro3::String raceData;
    bool fromTemplate = false;
    profile.GetTrainingRace("t", 1, raceData, &fromTemplate);
    profile.GetGhostTrainingRace("t", 1, raceData, &fromTemplate);
    std::vector<Ro3::String> races;
    std::vector<Ro3::String> ids;
    profile.GetRaces("t", 3, races, ids);
    profile.GetRaceCount();
    // The selected index is passed on without a range check here, so GetRaceId has to cope with
    // whatever the profile reports.
    profile.GetRaceId(profile.GetSelectedRace(), raceData);
    std::vector<Ro3::CachedMatchEntry> matches;
    profile.GetCachedMatches(L"a", 1, 2, matches);
    profile.GetCachedMatchesLastChange(L"a", 1, 2);
    std::vector<Ro3::VideoGhostEntry> ghosts;
    profile.GetVideoGhosts(ghosts, 5);
    std::vector<Ro3::Profile::KeyValue> payment;
    profile.GetPayment("p", payment);
    profile.GetShowPopups();
    profile.GetShortcuts();
    profile.GetCred();
    if (auto* game = dynamic_cast<Ro3::GameProfile*>(&profile)) {
        Ro3::Ptr<Ro3::AppearanceSettings> appearance = game->GetAppearanceSettings();
        if (appearance) {
            appearance->GetSkiSettings("t", 3)->Rebalance(0, appearance->GetSkiSettings("t", 4));
            appearance->ToText();
        }
        Ro3::Ptr<Ro3::ControlSettings> controls = game->GetControlSettings();
        if (controls)
            controls->FindKey(controls->GetKey(0, 0), 0);
        game->GetPtData(1, 2);
        game->IsUnderaged();
        game->AddTriggeredAchievement(3);
    }
    // These setters reuse the keys read above, such as track t with weather 1 or kind 3.
    profile.SetTrainingRace("t", 1, "r");
    profile.SetRace("t", 3, "r1", "d");
    Ro3::NamedObjectItem match(4);
    match.SetName("m");
    profile.SetCachedMatches(L"a", 1, 2, {&match}, false);
    profile.SetVideoGhosts({{1, L"g"}});
    profile.SetPayment("p", {"amount", "1"});
    profile.SetShortcuts({{1, 0.0}});
    profile.SetMessageAsked("quit", false);
    profile.MarkHelpBoxSeen("intro");
    profile.SetGameOption("box_ask", true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A static initialiser runs once per process, so the exit handler is registered once and not
    // again for each input.
    static const bool registered = std::atexit(RemoveSaved) == 0;
    (void)registered;
    if (size > (1u << 20))
        return 0;
    // The explicit size keeps zero bytes inside the input; building from a bare char pointer would
    // stop at the first one.
    std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument* document = Ro3::ParseXmlFileText(SavePath().c_str(), text);
    // Refused text is replaced by an empty document under the same name, so the store's empty
    // start is tested as well.
    if (document == nullptr)
        document = new TiXmlDocument(SavePath().c_str());
    // The file named by the document is ours, not a damaged player's file.
    RemoveSaved();

    // Declared before both configs, which hold its address: locals are destroyed in reverse order,
    // so the host outlives them.
    QuietHost host;
    FuzzProfileConfig config(&host);
    config.Load(document);
    config.GetActiveProfileId();
    config.GetActiveProfile();
    config.GetAsData();
    config.GetAdlogData();
    config.IsDefaultProfile(nullptr);
    const int32_t count = config.GetProfileCount();
    // The input decides the count, so the work is capped: of 200 profiles, indexes 0 to 63 are
    // exercised and the rest are only carried along.
    for (int32_t i = 0; i < count && i < 64; ++i) {
        Ro3::Profile* profile = config.GetProfile(i);
        Exercise(*profile);
        config.FindProfileByName(config.MakeProfileId(profile->GetUsername()));
        config.SetActiveProfile(profile->GetId());
    }
    Ro3::Profile* added = config.AddProfile("fuzz-new");
    if (added != nullptr)
        Exercise(*added);
    // The count was taken before AddProfile, so this part runs only when the file itself supplied
    // a profile.
    if (count > 0) {
        const Ro3::String first = config.GetProfile(0)->GetId();
        config.RenameProfile(first, "fuzz-renamed");
        // This asks for the name already given to AddProfile, so a rename onto a name in use is
        // tried too.
        config.RenameProfile("fuzz-renamed", "fuzz-new");
        config.GetProfile(0)->ClearPlayerStatistics();
        config.RemoveProfile(config.GetProfile(0)->GetId());
    }
    // Counted after the last add and remove, since this is the number the reloaded store must
    // match.
    const int32_t kept = config.GetProfileCount();
    if (!config.Save()) {
        // Refused (the text would pass the loader's limits): nothing written.
        if (access(SavePath().c_str(), F_OK) == 0)
            std::abort();
        return 0;
    }

    // What we saved loads again, whole, with the same profiles.
    TiXmlDocument* saved = Ro3::LoadXmlFile(SavePath().c_str());
    if (saved == nullptr)
        std::abort();
    FuzzProfileConfig again(&host);
    again.Load(saved);
    // A reload that drops a profile, gains one or marks the file as protected counts as a failure.
    if (again.GetProfileCount() != kept || again.IsFileProtected())
        std::abort();
    return 0;
}

} // namespace ProfileFuzzLocal
