/*
 * Declares one class per request, each derived from ProtocolCommand: the constructor fixes the
 * request's name and parameters, ParseResponse fills the private members and the const getters
 * read them. Until ParseResponse has run, the getters give what construction left. Results handed
 * out by reference or raw pointer are held by the command, so they must not be relied on after it
 * is gone, and a further ParseResponse can change or replace them. The virtual Create methods let
 * a derived class substitute its own record type.
 */
#pragma once
// The tournament commands: qualifying, tournament and video mode starts, a
// tournament's information, the quick tournament choice and the private
// tournaments.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/records/GhostRankInfo.h"
#include "net/records/GhostTournamentInfo.h"
#include "net/records/PrivateTournamentInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class CommandStartQualifyingMode : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandStartQualifyingMode(StateMachineState* owner);
    // Column 0, and with two columns "<br/>" and column 1.
    bool ParseResponse() override;
    const std::wstring& GetMessage() const { return mMessage; }

private:
    std::wstring mMessage;
};

class CommandStartTournamentMode : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandStartTournamentMode(StateMachineState* owner);
    bool ParseResponse() override;
    virtual GhostTournamentInfo* CreateGhostTournamentInfo();
    virtual const std::wstring& GetMessage() const { return mMessage; }
    // Null until an answer has passed the base check, so callers have to test it.
    virtual GhostTournamentInfo* GetGhostTournamentInfo() const { return mInfo.Get(); }

private:
    // Starts as "ok" and is set back to it at each parse, so an answer without columns still reads
    // as "ok".
    std::wstring mMessage;
    Ptr<GhostTournamentInfo> mInfo;
};

class CommandGetGhostTournamentInfo : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetGhostTournamentInfo(StateMachineState* owner, int32_t tournamentId);
    bool ParseResponse() override;
    virtual GhostTournamentInfo* CreateGhostTournamentInfo();
    virtual GhostTournamentInfo* GetGhostTournamentInfo() const { return mInfo.Get(); }

private:
    Ptr<GhostTournamentInfo> mInfo;
};

class CommandStartVideoMode : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandStartVideoMode(StateMachineState* owner);
    // Column 0 a count (0 or less: none), then groups of four columns.
    bool ParseResponse() override;
    // Called once for each group of four columns; the result must not be null.
    virtual GhostTournamentInfo* CreateGhostTournamentInfo();
    virtual const Array<Ptr<GhostTournamentInfo>>& GetGhostTournamentInfos() const { return mInfos; }

private:
    Array<Ptr<GhostTournamentInfo>> mInfos;
};

// Named values "tournamentid", "trackid", "weatherid", "mode", "class".
class CommandSelectQuickTournament : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandSelectQuickTournament(StateMachineState* owner, const String& trackList);
    bool ParseResponse() override;
    virtual int32_t GetTournamentId() const { return mTournamentId; }
    virtual int32_t GetClass() const { return mClass; }
    virtual int32_t GetMode() const { return mMode; }
    virtual int32_t GetTrackId() const { return mTrackId; }
    virtual int32_t GetWeatherId() const { return mWeatherId; }

private:
    // These five start at 0 in the constructor, so the getters are defined before an answer has
    // come.
    int32_t mTournamentId;
    int32_t mTrackId;
    int32_t mWeatherId;
    int32_t mMode;
    int32_t mClass;
};

class CommandGetActivePt : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    explicit CommandGetActivePt(StateMachineState* owner);
    // Column 0: "((id,name,n,n,second name,options),...)".
    bool ParseResponse() override;
    virtual const std::vector<PrivateTournamentInfo>& GetTournaments() const { return mTournaments; }

private:
    std::vector<PrivateTournamentInfo> mTournaments;
};

class CommandGetPrivateTournament : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    CommandGetPrivateTournament(StateMachineState* owner, int32_t privateTournamentId);
    // Names, three numbers, ghost rows (column 5) and options (column 6).
    bool ParseResponse() override;
    virtual const PrivateTournamentInfo& GetTournament() const { return mTournament; }
    // Called once per ghost row; a null result makes ParseResponse return false.
    virtual GhostRankInfo* CreateGhostRankInfo();

private:
    // Filled in place, so a parse that fails at a ghost row leaves the names, numbers and earlier
    // rows set.
    PrivateTournamentInfo mTournament;
};

} // namespace Ro3
