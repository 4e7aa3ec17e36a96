#pragma once
// The player's achievements as the server last sent them (triggered pairs,
// level records of five values, collectible records of six) and the
// achievements triggered during play, counted per id until they are sent. The
// application owns one (it reaches it through AchievementManagerAccess); the
// game's subclass adds popups, the badge and the race counters.
#include "app/application/AchievementManagerAccess.h"
#include "core/containers/HashTable.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "net/records/AchievementLists.h"
#include "profile/achievements/AchievementHost.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class CommandSendAchievements;
class GuiDialog;
class StateMachineState;

class AchievementManager : public Object, public AchievementManagerAccess {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t PENDING_BUCKETS = 128;
    // The lists come from the server; a player holds a few hundred entries at
    // most, and every badge choice scans them all, so longer lists are cut.
    static constexpr int32_t MAX_LIST_ENTRIES = 4096;

    AchievementManager();
    ~AchievementManager() override;

    // The host is the caller's; null removes it.
    void SetHost(AchievementHost* host) { mHost = host; }
    AchievementHost* GetHost() const { return mHost; }

    // Without pending achievements their (non-positive) count; otherwise the
    // common mode's answer to pushing its send state (0 without a host).
    virtual int32_t RequestSend();
    // The command that sends the pending achievements with the race's credit;
    // null when none are pending or no race runs. The pending table is
    // emptied only when the command was made, so nothing earned is lost.
    virtual std::unique_ptr<CommandSendAchievements> CreateSendCommand(StateMachineState* owner);
    // Adds 1 to the id's pending count (an absent id enters with 1).
    virtual void TriggerAchievement(int32_t id);
    // Replaces the three lists by copies (each cut to MAX_LIST_ENTRIES, logged),
    // then runs OnAchievementDataChanged.
    virtual bool SetAchievementLists(const AchievementPairList& triggered, const TournamentAchievementList& level,
                                     const AchievementRecordList& collectible);
    virtual AchievementPairList& GetTriggeredAchievements() { return mTriggered; }
    virtual TournamentAchievementList& GetLevelAchievements() { return mLevel; }
    virtual AchievementRecordList& GetCollectibleAchievements() { return mCollectible; }
    // Runs after the lists changed; the base updates the badge (empty here).
    virtual bool OnAchievementDataChanged();
    virtual void UpdateAchievementBadge() {}
    // Shows the badge of the active profile's look in a dialog's images
    // "profile_achievement_front" and "profile_achievement_back"; the plain
    // manager has no badge to show.
    virtual void ShowProfileAchievementImage(GuiDialog* /*dialog*/) {}
    virtual Object* GetCachedAppearance() const { return mCachedAppearance.Get(); }
    // A page that took the cached appearance over to store and upload it.
    virtual void ClearCachedAppearance() { mCachedAppearance = Ptr<Object>(); }

    // The first entry that matches, or null: a triggered pair by id, a level
    // record by its track id (fourth value), a collectible record by id and
    // its second key (first and fourth values).
    const AchievementPairList::Entry* FindTriggeredAchievement(int32_t id) const;
    const TournamentAchievementList::Entry* FindLevelAchievement(int32_t trackId) const;
    const AchievementRecordList::Entry* FindCollectibleAchievement(int32_t id, int32_t secondKey) const;

    // The pending ids with their counts, in the table's order.
    AchievementPairList GetPendingAchievements() const;
    int32_t GetPendingCount() const { return mPending.GetCount(); }

    // The menu opens while the race mode that ends still exists: what that
    // race earned and its send-game batch did not carry goes out now.
    void OnMenuOpened() override { RequestSend(); }

protected:
    // Makes the send command; null when it cannot be made.
    virtual std::unique_ptr<CommandSendAchievements> MakeSendCommand(StateMachineState* owner, int32_t credit,
                                                                    const AchievementPairList& pending);
    // Copies the server's three lists into this manager's.
    void CopyLists(const AchievementPairList& triggered, const TournamentAchievementList& level,
                   const AchievementRecordList& collectible);

    mutable HashTable<int32_t, int32_t> mPending;
    AchievementPairList mTriggered;
    TournamentAchievementList mLevel;
    AchievementRecordList mCollectible;
    Ptr<Object> mCachedAppearance;
    AchievementHost* mHost;
};

} // namespace Ro3
