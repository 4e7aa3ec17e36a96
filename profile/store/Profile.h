#pragma once
// The typed view of one player's "profile" element in the profile file. Every
// setting is an attribute of a group element below it, read and written on
// demand: a getter creates a missing group and writes a missing default, so
// reading fills the file with defaults; a setter creates what it needs and
// returns true. Only the id, the element and the player statistics are held
// here. Nothing reaches the disk before the store is saved.
//
// Stored forms: bool as 1 or 0 (any non-zero integer reads as true), int in
// decimal (read by its leading digits, saturating, 0 when there are none),
// double with "%.3f", text byte for byte, wide text as UTF-8 (an invalid
// sequence reads as '?').
#include "app/application/ProfileAccess.h"
#include "app/console/PropertyContainer.h"
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "profile/store/Appearance.h"
#include "profile/store/Controls.h"
#include "net/protocol/NetworkProfile.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class TiXmlElement;

namespace Ro3 {

class NamedObjectItem;
class ProfileConfig;

// One recorded training run: the track's name, the weather id and the race record text.
struct TrainingRaceEntry {
    String track;
    int32_t weather = 0;
    String raceData;
};

// One cached match of a tournament list: the match id and its stored text.
struct CachedMatchEntry {
    int32_t id = -1;
    String data;
};

// One ghost shown in a recorded video: its race-data type and display name.
struct VideoGhostEntry {
    int32_t type = 0;
    std::wstring name;
};

// One chat shortcut: the chat user's id and when it was read (the application's time).
struct ShortcutEntry {
    int32_t userId = 0;
    double time = 0.0;
};

class Profile : public ProfileAccess, public NetworkProfile {
public:
    // Game options by name; true when the stored value is above 0.
    using GameOptions = std::map<std::string, bool>;
    using KeyValue = std::pair<String, String>;

    // The element stays owned by the store's document; the player statistics
    // are loaded from it now.
    Profile(ProfileConfig* store, TiXmlElement* element, const String& id);
    ~Profile() override;
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    virtual String GetId() { return mId; }
    // The object's id and the element's "id".
    virtual void SetId(const String& id);
    // Registered, last login fine and no terms to confirm.
    virtual bool CanAutoLogin();
    // The index in the store of the profile named as ghost profile, or -1.
    virtual int32_t GetGhostProfileIndex();

    // Player statistics: entries joined by '|', each "key=value;..." or, without
    // keys, "value;...". Stored in "playerstats"/"data" scrambled with a fixed
    // key and base64-encoded.
    virtual String PlayerStatisticsToString(bool withKeys);
    virtual bool SavePlayerStatistics();
    // False without stored statistics, or when a part does not parse (the
    // entries before it stay).
    virtual bool LoadPlayerStatistics();
    // Removes the stored form and the entries.
    void ClearPlayerStatistics() override;
    virtual void ResetPlayerStatistics();
    int32_t GetPlayerStatisticsCount() const { return static_cast<int32_t>(mStatistics.size()); }
    // The fixed scrambling key of the stored statistics (13 lower-case letters).
    static const char* GetPlayerStatisticsKey();

    // Starts this profile from another one's settings: the account is reset,
    // options, volumes, ghosts, help boxes, selections, video and controls copied.
    virtual void CopySettingsFrom(Profile& other);

    // Group "player".
    bool SetNickname(const std::wstring& nickname) override;
    std::wstring GetNickname() override;
    bool SetUsername(const std::wstring& username) override;
    // An empty user name gives the nickname, which is stored as user name.
    std::wstring GetUsername() override;
    virtual bool SetPassword(const String& password);
    String GetPassword() override;
    virtual bool SetRegistered(bool flag);
    virtual bool IsRegistered();
    bool SetLoginOk(bool flag) override;
    virtual bool IsLoginOk();
    bool SetShowAgb(bool flag) override;
    virtual bool GetShowAgb();
    virtual bool SetMature(bool flag);
    virtual bool IsMature();
    virtual bool SetBeginner(bool flag);
    virtual bool IsBeginner();
    virtual bool SetHint(int32_t hint);
    virtual int32_t GetHint();
    virtual bool SetRanking(int32_t ranking);
    virtual int32_t GetRanking();
    virtual bool SetSawUrl(bool flag);
    virtual bool GetSawUrl();

    // Group "sound": volumes 0 to 1, 0.8 by default.
    virtual bool SetGlobalVolume(double volume);
    virtual double GetGlobalVolume();
    virtual bool SetAvatarVolume(double volume);
    virtual double GetAvatarVolume();
    virtual bool SetEffectsVolume(double volume);
    virtual double GetEffectsVolume();
    virtual bool SetInterfaceVolume(double volume);
    virtual double GetInterfaceVolume();
    virtual bool SetMusicVolume(double volume);
    double GetMusicVolume() override;
    virtual void ResetSoundVolumes();

    // Group "ghost"; the ghost profile defaults to this profile's own id.
    virtual bool SetShowGhost(bool flag);
    virtual bool GetShowGhost();
    virtual bool SetShowMineGhost(bool flag);
    virtual bool GetShowMineGhost();
    virtual bool SetGhostProfile(const String& id);
    virtual String GetGhostProfile();
    // Group "selected": the ghost mode.
    virtual bool SetGhostMode(int32_t mode);
    virtual int32_t GetGhostMode();
    virtual bool SetGhostParameter(const std::wstring& parameter);
    virtual std::wstring GetGhostParameter();

    // Group "helpboxes": "show" and one "helpbox" per box seen.
    virtual void MarkHelpBoxSeen(const String& id);
    virtual bool SetShowHelpBoxes(bool flag);
    virtual bool GetShowHelpBoxes();
    virtual bool ShouldShowHelpBox(const String& id);
    virtual void GetSeenHelpBoxes(std::vector<String>& ids);
    virtual void MarkHelpBoxesSeen(const std::vector<String>& ids);

    // Group "ask": one "message" per message box that offers not to ask again.
    virtual bool SetMessageAsked(const String& id, bool ask);
    virtual void SetAllMessagesAsk(bool ask);
    virtual bool SetMessageAction(const String& id, int32_t action);
    virtual int32_t GetMessageAction(const String& id);
    virtual bool IsMessageAsked(const String& id);

    // Group "selected".
    virtual bool SetTrack(const String& track);
    virtual String GetTrack();
    virtual bool SetWeather(int32_t weather);
    virtual int32_t GetWeather();
    virtual bool SetRaceType(int32_t raceType);
    virtual int32_t GetRaceType();
    virtual bool SetTrackCount(int32_t count);
    virtual int32_t GetTrackCount();
    virtual bool SetVehicleName(const String& name);
    virtual String GetVehicleName();
    virtual bool SetGear(int32_t gear);
    virtual int32_t GetGear();
    virtual bool SetCamera(const String& camera);
    virtual String GetCamera();
    virtual bool SetExitBanner(int32_t banner);
    virtual int32_t GetExitBanner();
    virtual bool SetInterval(int32_t interval);
    virtual int32_t GetInterval();
    // 3 for the race type 4, else 2; setting kind 2 stores 3, kind 3 stores 4,
    // any other kind is ignored.
    virtual int32_t GetRaceKind();
    virtual void SetRaceKind(int32_t kind);

    // Group "gameoptions": -1 means not decided yet, and is then taken from
    // the template once it can be read.
    virtual bool SetGameOption(const String& name, bool value);
    virtual bool GetGameOption(const String& name);
    // False without the group; names already in the table keep their entry.
    virtual bool GetGameOptions(GameOptions& options);
    virtual void SetGameOptions(const GameOptions& options);

    // Groups "friendmatch" and "ranking".
    virtual bool SetFriendMatchPlayers(const String& players);
    virtual String GetFriendMatchPlayers();
    virtual bool SetRankingParam(const std::wstring& parameter);
    virtual std::wstring GetRankingParam();

    // Group "video": race video recording.
    virtual bool SetVideoType(int32_t type);
    virtual int32_t GetVideoType();
    virtual bool SetVideoCamera(const String& camera);
    virtual String GetVideoCamera();
    virtual bool SetVideoFocus(int32_t focus);
    virtual int32_t GetVideoFocus();
    virtual bool SetVideoResolution(int32_t x, int32_t y);
    virtual int32_t GetVideoResolutionX();
    virtual int32_t GetVideoResolutionY();
    virtual bool SetVideoBitrate(int32_t bitrate);
    virtual int32_t GetVideoBitrate();

    // Group "onlineprofile": the appearance and key bindings as the server
    // exchanges them, and the player's country.
    virtual bool SetOnlineAppearance(const String& text);
    virtual String GetOnlineAppearance();
    virtual bool SetOnlineControls(const String& text);
    virtual String GetOnlineControls();
    virtual bool SetPlayerCountry(int32_t country);
    virtual bool SetPlayerCountryText(const String& country);
    // The edition's country when none is stored.
    virtual int32_t GetPlayerCountry();
    // "appearance", "controls" and "country" from a server answer; other keys false.
    virtual bool SetProperties(const KeyValue& property);
    virtual void SetPropertyList(const std::vector<KeyValue>& properties);
    // A new plain object; the game's profile makes its own classes.
    virtual Ptr<Appearance> GetAppearance();
    virtual Ptr<Controls> GetControls();
    // The game's profile gives the versions of its text forms; -1 here (logged).
    virtual int32_t GetAppearanceVersion();
    virtual int32_t GetControlsVersion();

    // Group "trainingraces": one recorded run per track and weather. The
    // getters never create the group.
    virtual bool SetTrainingRace(const String& track, int32_t weather, const String& raceData);
    // Without the from-template flag only the profile's own run counts; with
    // it the template's run stands in (flag true) when the profile has none.
    virtual bool GetTrainingRace(const String& track, int32_t weather, String& raceData,
                                 bool* fromTemplate = nullptr);
    virtual bool RemoveTrainingRace(const String& track, int32_t weather);
    // The training run of the ghost profile; false without one.
    virtual bool GetGhostTrainingRace(const String& track, int32_t weather, String& raceData, bool* fromTemplate);
    virtual bool GetDefaultTrainingRace(const String& track, int32_t weather, String& raceData);
    // Appends every run in document order; false without the group.
    virtual bool GetTrainingRaces(std::vector<TrainingRaceEntry>& entries);
    // Takes over the other profile's training runs and saved races for every
    // track and weather where this profile has none of its own, so that a
    // profile about to be removed leaves its runs and ghosts behind; what this
    // profile has stays as it is. Returns the number of runs taken over.
    virtual int32_t AdoptRecordedRuns(Profile& other);

    // Group "races": recorded races by track, weather and race id.
    virtual bool SetRace(const String& track, int32_t weather, const String& raceId, const String& raceData);
    virtual bool GetRace(const String& track, int32_t weather, const String& raceId, String& raceData);
    virtual bool GetRaces(const String& track, int32_t weather, std::vector<String>& raceData,
                          std::vector<String>& ids);
    virtual int32_t GetRaceCount();
    virtual bool SetSelectedRace(int32_t index);
    virtual int32_t GetSelectedRace();
    virtual bool GetRaceId(int32_t index, String& id);

    // Group "cachedmatches": match lists per player, tournament and sort mode,
    // newest first.
    virtual void GetCachedMatches(const std::wstring& player, int32_t tournamentId, int32_t sortMode,
                                  std::vector<CachedMatchEntry>& entries);
    // New matches go in front of the older ones, in the given order; a match
    // whose item carries an object is stored as that object's text form
    // (saved under objectTag), else as the item's text.
    virtual void SetCachedMatches(const std::wstring& player, int32_t tournamentId, int32_t sortMode,
                                  const std::vector<NamedObjectItem*>& matches, bool replace, int32_t objectTag = 0);
    virtual String GetCachedMatchesLastChange(const std::wstring& player, int32_t tournamentId, int32_t sortMode);
    virtual void SetCachedMatchesLastChange(const std::wstring& player, int32_t tournamentId, int32_t sortMode,
                                            const String& text);

    // Group "videoghosts": the ghosts of a recorded video, by position.
    virtual bool SetVideoGhosts(const std::vector<VideoGhostEntry>& ghosts);
    virtual bool GetVideoGhosts(std::vector<VideoGhostEntry>& ghosts, int32_t maximum);

    // Group "paymentinfo": named values by payment id.
    virtual bool SetPayment(const String& paymentId, const KeyValue& value);
    virtual bool GetPayment(const String& paymentId, std::vector<KeyValue>& values);

    // The stored appearance and key bindings as objects: null when the text
    // is no object of the profile's class; with create a new default object
    // then replaces the stored text. Only the classes the profile makes (and
    // what they hold) are rebuilt from a text, and what is rebuilt is fitted
    // to the edition and checked.
    virtual Ptr<Appearance> ParseAppearance(const String& text, bool create);
    virtual Ptr<Controls> ParseControls(const String& text, bool create);
    virtual Ptr<Appearance> GetStoredAppearance();
    virtual Ptr<Controls> GetStoredControls();

    // Group "xmpp": the chat front end's settings.
    virtual bool SetShowPopups(bool flag);
    virtual bool GetShowPopups();
    virtual bool SetShowOfflineUsers(bool flag);
    virtual bool GetShowOfflineUsers();
    virtual bool SetShowDuringRace(bool flag);
    virtual bool GetShowDuringRace();
    virtual bool SetShowStatusChange(bool flag);
    virtual bool GetShowStatusChange();
    // The user ids joined by single spaces.
    virtual bool SetShortcuts(const std::vector<ShortcutEntry>& shortcuts);
    virtual std::vector<ShortcutEntry> GetShortcuts();
    // The cached chat password (the form the chat server takes; never logged).
    virtual bool SetCred(const std::wstring& cred);
    virtual std::wstring GetCred();

    // Checks the groups that hold lists and server data as they came from the
    // file: a group with a damaged entry (a wrong element, a number that is
    // none, an index or count out of range) is reported and removed, the
    // others stay. Returns the number of groups removed. The store runs it on
    // every profile it loads.
    virtual int32_t CheckStoredGroups();

    // What the application and the race modes read.
    void WritePlayerStatistics(String& out) override;
    void SetSelectedMode(int32_t mode) override;
    int32_t GetSelectedRaceType() override;
    void SetSelectedRaceType(int32_t raceType) override;
    String GetSelectedTrack() override;
    int32_t GetSelectedWeather() override;
    bool IsHelpBoxEnabled(const String& name) override;

    TiXmlElement* GetElement() const { return mElement; }

    // Limits of what a profile file may hold in its lists; beyond them a
    // group counts as damaged.
    static constexpr int32_t kMaxListEntries = 4096;
    static constexpr int32_t kMaxVideoGhosts = 64;
    static constexpr int32_t kMaxShortcuts = 256;

protected:
    // The types a stored appearance or key-binding text may hold; empty
    // allows any (the base class, which has no stored form of its own).
    virtual std::vector<const Rtti*> GetAppearanceTypes();
    virtual std::vector<const Rtti*> GetControlsTypes();
    // Reports a damaged group with the profile's id and removes it.
    void DropGroup(TiXmlElement* group, const char* reason);

    // The first group element of that name, or null.
    TiXmlElement* FindGroup(const char* name) const;
    // The same, created as the element's last child when missing.
    TiXmlElement* GetGroup(const char* name);

    bool SetBool(const char* group, const char* name, bool value);
    bool GetBool(const char* group, const char* name, bool defaultValue);
    bool SetInt(const char* group, const char* name, int32_t value);
    int32_t GetInt(const char* group, const char* name, int32_t defaultValue);
    bool SetDouble(const char* group, const char* name, double value);
    double GetDouble(const char* group, const char* name, double defaultValue);
    bool SetText(const char* group, const char* name, const String& value);
    String GetText(const char* group, const char* name, const String& defaultValue);
    bool SetWide(const char* group, const char* name, const std::wstring& value);
    std::wstring GetWide(const char* group, const char* name, const std::wstring& defaultValue);

    ProfileConfig* mStore;
    TiXmlElement* mElement;
    String mId;
    std::vector<PropertyContainer> mStatistics;
};

} // namespace Ro3
