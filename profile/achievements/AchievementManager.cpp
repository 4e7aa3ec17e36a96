/*
 * Keeps the achievement lists last set and a table of achievements earned but not yet sent.
 * TriggerAchievement counts into the table, RequestSend asks the host to start a send, and
 * CreateSendCommand then moves the counts into a command. New lists replace the old ones as a
 * whole before the change hook updates the badge. The host pointer may be null, in which case
 * counting still works and nothing is sent.
 */
#include "profile/achievements/AchievementManager.h"

#include "core/system/Log.h"
#include "net/commands/AchievementCommands.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AchievementManager, "Ro3.AchievementManager", Object);

AchievementManager::AchievementManager() : mPending(PENDING_BUCKETS), mHost(nullptr) {}

AchievementManager::~AchievementManager() = default;

int32_t AchievementManager::RequestSend()
{
    if (mPending.GetCount() <= 0)
        return mPending.GetCount();
    return mHost != nullptr ? mHost->PushSendAchievementsState() : 0;
}

std::unique_ptr<CommandSendAchievements> AchievementManager::CreateSendCommand(StateMachineState* owner)
{
    int32_t credit = 0;
    // The host is checked before it is asked for the credit. Any failure here returns before the
    // table is touched, so the counts stay.
    if (mPending.GetCount() <= 0 || mHost == nullptr || !mHost->GetRaceCredit(credit))
        return nullptr;
    std::unique_ptr<CommandSendAchievements> command = MakeSendCommand(owner, credit, GetPendingAchievements());
    // Only a command that exists carries the achievements away; without one
    // they wait for the next send.
    if (command)
        mPending.RemoveAll();
    return command;
}

std::unique_ptr<CommandSendAchievements> AchievementManager::MakeSendCommand(StateMachineState* owner,
                                                                            int32_t credit,
                                                                            const AchievementPairList& pending)
{
    return std::make_unique<CommandSendAchievements>(owner, credit, pending);
}

void AchievementManager::TriggerAchievement(int32_t id)
{
    LogInfo("AchievementManager: achievement %d earned", id);
    // Find gives a pointer into the table, so the count is raised in place: an id earned three
    // times goes 1, 2, 3.
    if (int32_t* count = mPending.Find(id))
        ++*count;
    else
        mPending.Insert(id, 1);
}

bool AchievementManager::SetAchievementLists(const AchievementPairList& triggered,
                                             const TournamentAchievementList& level,
                                             const AchievementRecordList& collectible)
{
    // The lists must be in place before the hook runs, because an override may choose the badge
    // from them.
    CopyLists(triggered, level, collectible);
    return OnAchievementDataChanged();
}

namespace {
template <class List> void CopyCapped(List& target, const List& source, const char* name)
{
    target.Assign(source);
    if (target.GetQuantity() <= AchievementManager::MAX_LIST_ENTRIES)
        return;
    LogError("AchievementManager::SetAchievementLists: %d %s achievements, keeping the first %d",
             target.GetQuantity(), name, AchievementManager::MAX_LIST_ENTRIES);
    // The first entries are kept in order: of 5000, the last 904 are dropped.
    target.GetEntries().resize(static_cast<size_t>(AchievementManager::MAX_LIST_ENTRIES));
}
} // namespace

void AchievementManager::CopyLists(const AchievementPairList& triggered, const TournamentAchievementList& level,
                                   const AchievementRecordList& collectible)
{
    CopyCapped(mTriggered, triggered, "triggered");
    CopyCapped(mLevel, level, "level");
    CopyCapped(mCollectible, collectible, "collectible");
}

bool AchievementManager::OnAchievementDataChanged()
{
    UpdateAchievementBadge();
    return true;
}

const AchievementPairList::Entry* AchievementManager::FindTriggeredAchievement(int32_t id) const
{
    // With duplicate ids the first entry wins. The result points into the list, so it must not be
    // kept past the next SetAchievementLists.
    for (const AchievementPairList::Entry& entry : mTriggered.GetEntries())
        if (entry[0] == id)
            return &entry;
    return nullptr;
}

const TournamentAchievementList::Entry* AchievementManager::FindLevelAchievement(int32_t trackId) const
{
    for (const TournamentAchievementList::Entry& entry : mLevel.GetEntries())
        if (entry[3] == trackId)
            return &entry;
    return nullptr;
}

const AchievementRecordList::Entry* AchievementManager::FindCollectibleAchievement(int32_t id,
                                                                                   int32_t secondKey) const
{
    // Both keys must match; an entry with the same id and another second key is passed over.
    for (const AchievementRecordList::Entry& entry : mCollectible.GetEntries())
        if (entry[0] == id && entry[3] == secondKey)
            return &entry;
    return nullptr;
}

AchievementPairList AchievementManager::GetPendingAchievements() const
{
    AchievementPairList pairs;
    int32_t id = 0;
    // The walk writes each key into id and returns a pointer to its count, with null at the end.
    // An empty table gives an empty list.
    for (int32_t* count = mPending.GetFirst(&id); count != nullptr; count = mPending.GetNext(&id))
        pairs.Append({id, *count});
    return pairs;
}

} // namespace Ro3
