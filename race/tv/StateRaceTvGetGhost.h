#pragma once
// One capture job of the TV mode: asks the game server for the run(s) to
// replay, then starts the capture and hands the runs to the TV replay. A
// session error or an answer without a usable run drops the job and the next
// job (or the menu) follows.
#include "core/text/String.h"
#include "race/tv/StateRaceTvMode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ro3 {

class CommandBatch;

class StateRaceTvGetGhost : public StateRaceTvMode {
    RO3_DECLARE_RTTI
public:
    // The setting (command-line option, else environment variable) whose text
    // the ghost request sends in place of the program's version hash; without
    // it the version hash goes as for every other request.
    static const char* const kVersionOption;
    static const char* const kVersionVariable;

    // A tournament id below 0 asks by the mode's track and weather.
    StateRaceTvGetGhost(const String& imagePrefix, int32_t framesPerSecond, int32_t subFrames, int32_t tournamentId);
    ~StateRaceTvGetGhost() override;

    // The run of this rank (search mode 3) for the job's tournament, or
    // without one for the track and weather.
    virtual void AddGhostCommand(const std::wstring& rank, int32_t trackId, int32_t weatherId);
    // Removes the mode's racers and sends the request.
    void OnActivation(StateMachineState* previous) override;
    // A job that could not send its request gives way to the next job here:
    // the mode's state cannot change while it is entering this one.
    void Update(double frameTime) override;
    // The answer to this state's request; everything else goes to the base.
    bool HandleEvent(Event* event) override;

    // The version text the request carries: the setting's, else the hash.
    static String GetRequestVersionText();

    const String& GetImagePrefix() const { return mImagePrefix; }
    int32_t GetFramesPerSecond() const { return mFramesPerSecond; }
    int32_t GetSubFrames() const { return mSubFrames; }
    int32_t GetTournamentId() const { return mTournamentId; }
    // The commands waiting to be sent (null once sent).
    CommandBatch* GetBatch() const { return mBatch.get(); }

protected:
    // Hands the batch to the first server session with the player's data;
    // false (logged) without one. Tests answer by hand instead.
    virtual bool SendBatch(std::unique_ptr<CommandBatch> batch);

private:
    std::unique_ptr<CommandBatch> mBatch;
    String mImagePrefix;
    int32_t mFramesPerSecond;
    int32_t mSubFrames;
    int32_t mTournamentId;
    bool mDropped;
};

} // namespace Ro3
