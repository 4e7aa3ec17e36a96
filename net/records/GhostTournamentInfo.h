#pragma once
// A tournament as the tournament, ghost and video menus show it: name and title,
// whether it can be raced now, its track and weather, the id later commands send
// as "tournamentid", its start state (0 running) and its start and stop times
// (fourteen-digit texts).
#include "core/objects/Object.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GhostTournamentInfo : public Object {
    RO3_DECLARE_RTTI
public:
    GhostTournamentInfo()
        : mPlayable(false), mTrackId(-1), mWeatherId(-1), mTournamentId(-1), mStartState(0)
    {
    }

    virtual const std::wstring& GetName() const { return mName; }
    virtual void SetName(const std::wstring& name) { mName = name; }
    virtual bool IsPlayable() const { return mPlayable; }
    virtual void SetPlayable(bool flag) { mPlayable = flag; }
    virtual int32_t GetTrackId() const { return mTrackId; }
    virtual void SetTrackId(int32_t id) { mTrackId = id; }
    virtual int32_t GetWeatherId() const { return mWeatherId; }
    virtual void SetWeatherId(int32_t id) { mWeatherId = id; }
    virtual int32_t GetTournamentId() const { return mTournamentId; }
    virtual void SetTournamentId(int32_t id) { mTournamentId = id; }
    virtual int32_t GetStartState() const { return mStartState; }
    virtual void SetStartState(int32_t state) { mStartState = state; }
    virtual bool IsRunning() const { return mStartState == 0; }
    virtual const std::wstring& GetTitle() const { return mTitle; }
    virtual void SetTitle(const std::wstring& title) { mTitle = title; }
    virtual const String& GetStartTime() const { return mStartTime; }
    virtual void SetStartTime(const String& time) { mStartTime = time; }
    virtual const String& GetStopTime() const { return mStopTime; }
    virtual void SetStopTime(const String& time) { mStopTime = time; }

private:
    std::wstring mName;
    bool mPlayable;
    int32_t mTrackId;
    int32_t mWeatherId;
    int32_t mTournamentId;
    int32_t mStartState;
    std::wstring mTitle;
    String mStartTime;
    String mStopTime;
};

} // namespace Ro3
