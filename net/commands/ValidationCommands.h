#pragma once
// The validation commands: fetching unchecked runs and reporting a verdict.
// Built outside a state (the validation mode hands them an owner when it wants
// the answer).
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/ValidationJob.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class CommandGetUncheckedGames : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // Tournament form.
    CommandGetUncheckedGames(int32_t maxLevel, int32_t minRankingPos, int32_t maxRankingPos, int32_t maxQuantity,
                             int32_t tournamentId);
    // Track form.
    CommandGetUncheckedGames(int32_t maxLevel, int32_t minRankingPos, int32_t maxRankingPos, int32_t maxQuantity,
                             int32_t track, int32_t weather);
    // Every column but the last: "nick,time[,a,b],credit,record,position".
    bool ParseResponse() override;
    virtual ValidationJob* CreateValidationJob();
    virtual const Array<Ptr<ValidationJob>>& GetJobs() const { return mJobs; }

private:
    void AddLimits(int32_t maxLevel, int32_t minRankingPos, int32_t maxRankingPos, int32_t maxQuantity);
    Array<Ptr<ValidationJob>> mJobs;
};

class CommandSetCheckedGame : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // Tournament form.
    CommandSetCheckedGame(int32_t tournamentId, const std::wstring& nick, int32_t level, int32_t credit,
                          const std::wstring& comment);
    // Track form.
    CommandSetCheckedGame(int32_t track, int32_t weather, const std::wstring& nick, int32_t level, int32_t credit,
                          const std::wstring& comment);
};

} // namespace Ro3
