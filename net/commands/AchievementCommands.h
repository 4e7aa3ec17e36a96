#pragma once
// The achievement commands: a player's achievements, the achievement
// configuration, and sending the achievements earned with their check value.
#include "net/protocol/ProtocolCommand.h"
#include "net/records/AchievementLists.h"

#include <cstdint>
#include <string>

namespace Ro3 {

// "getachievements": column 0 a text, column 1 pairs, column 2 tournament
// achievements of five integers, column 3 records of six; positional only.
class CommandGetAchievements : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // An empty nick asks for the logged-in player and sends no "nick".
    CommandGetAchievements(StateMachineState* owner, const std::wstring& nick);
    bool ParseResponse() override;
    virtual const AchievementPairList& GetAchievementPairs() const { return mPairs; }
    virtual const TournamentAchievementList& GetTournamentAchievements() const { return mTournaments; }
    virtual const AchievementRecordList& GetAchievementRecords() const { return mRecords; }
    virtual const std::wstring& GetAchievementText() const { return mText; }

private:
    std::wstring mText;
    AchievementPairList mPairs;
    TournamentAchievementList mTournaments;
    AchievementRecordList mRecords;
};

// Drops the tournament entries that repeat another's third value: in a group of
// one third value, entries whose first value is 39 give way to any other entry
// (of several 39s only the last stays); other repeats are kept and logged.
// Order is kept. One pass over the list through a table of third values.
void RemoveDuplicateTournamentAchievements(TournamentAchievementList& list);

class CommandGetAchievementConfig : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandGetAchievementConfig(StateMachineState* owner);
    bool ParseResponse() override;
    virtual const AchievementConfigList& GetAchievementConfig() const { return mConfig; }

private:
    AchievementConfigList mConfig;
};

// "(id,value),(id,value),..." of the pairs in order.
String AchievementsText(const AchievementPairList& pairs);

class CommandSendAchievements : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // "ahash" is MessageCheckHash started from the credit over the text.
    CommandSendAchievements(StateMachineState* owner, int32_t credit, const AchievementPairList& pairs);
};

} // namespace Ro3
