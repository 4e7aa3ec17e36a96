#pragma once
// The game's record of one racer's run: the player's own run while it is
// driven, a ghost or replay loaded from a text, a live opponent that grows from
// broadcast blocks, the run under test in validation. Besides the engine part
// it holds where and how the run was made (track, weather, the skier's look and
// ski settings), its finish state and the run-time values of the race rules.
//
// Persisted through 17 class attributes, in this index order: "PlayerInfo",
// "KeyEvents", "OperatingSystem", "Credit", "PhysicsVersion", "Distance",
// "FinalTime", "TopSpeed", "CheckpointTimes", "DataType", "SkierAppearance",
// "SkiSettings", "FinishState", "BestFinishTimeBefore", "TrackId", "WeatherId",
// "MaxJumpDist". Nothing else of the record goes into the object file.
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "race/records/RaceDataBase.h"

#include <cstdint>

namespace Ro3 {

class RaceData : public RaceDataBase {
    RO3_DECLARE_RTTI
public:
    // Finish states.
    static constexpr int32_t FINISHED = 0;
    static constexpr int32_t DISQUALIFIED = 1;
    static constexpr int32_t STOPPED = 2;
    static constexpr int32_t RACING = 3;
    // Data types beside the base's -1 (none).
    static constexpr int32_t TRAINING = 0;
    static constexpr int32_t QUALIFYING = 1;
    static constexpr int32_t LIVE_OPPONENT = 4;
    static constexpr int32_t CASH_RACE = 5;

    // What a live opponent's record receives from the server: the sender, the
    // frames [firstFrame, firstFrame + frameCount) and their key events as a
    // tagged key-event stream text. A frame count of 0 ends the run; its data is
    // the finish state as one decimal digit.
    struct BroadcastBlock {
        int32_t userId = 0;
        int32_t firstFrame = 0;
        int32_t frameCount = 0;
        String data;
    };

    // The object-file factory's record: an empty base part, then Reset.
    RaceData();
    // The player's record. The appearance settings give the skier's look and
    // the ski settings of this track and weather; a missing settings object or
    // one of another type is logged and a new default one is used instead.
    RaceData(int32_t dataType, int32_t credit, Object* playerInfo, Object* appearanceSettings, int32_t trackId,
             int32_t weatherId, int32_t bestFinishTimeBefore);
    // A fresh record for a skier that replays source: who raced, where, how
    // (look and ski settings shared) and the best values, but no key events, no
    // checkpoints and no result; this machine's system and physics version.
    explicit RaceData(const RaceData* source);
    ~RaceData() override;

    // Kept only while the data type is above 0 (the caller passes the running
    // maximum), so training records keep 0.
    void SetLongestJump(int32_t longestJump) override;
    int32_t GetLongestJump() const override { return mMaxJumpDist; }
    void SetMaxJumpDist(int32_t distance) { SetLongestJump(distance); }
    int32_t GetMaxJumpDist() const { return mMaxJumpDist; }
    // Keeps the first count checkpoint times; a negative count keeps none.
    void TruncateCheckpointTimes(int32_t count) override;
    void SetCheckpointCount(int32_t count) { TruncateCheckpointTimes(count); }
    // The larger of the last key event's and the last snapshot's frame.
    int32_t GetLastFrame() const override;
    // Puts back the run's place and state (track, weather, best time, top speed,
    // longest jump, finish state racing, no look or ski settings, run-time
    // values cleared, markers -1); key events, credit, data type, distance,
    // final time, checkpoints, system and physics version stay.
    void Reset() override;

    // A new record with the same persisted content, copied through the object
    // text, plus the run-time counters; the two markers are not carried over.
    Ptr<RaceData> Clone();
    // Adds a live opponent's block (see BroadcastBlock): only its keys inside
    // its own frames are taken. A block with a negative first frame or frame
    // count is refused (false, logged) and changes nothing.
    bool AppendKeyEvents(const BroadcastBlock& block, double stepSeconds);
    // Final time, finish state and distance of other (nothing for null).
    void CopyResultFrom(const RaceData* other);
    // Stores a checkpoint time at an index (negative counts as 0), growing the
    // list with zero times to reach it.
    void SetCheckpointTime(int32_t index, int32_t time);

    Object* GetAppearanceSettings() const { return GetSecondObject(); }
    Object* GetSkierAppearance() const { return mSkierAppearance.Get(); }
    Object* GetSkiSettings() const { return mSkiSettings.Get(); }

    void SetAuxCount(int32_t value) { mAuxCount = value; }
    void SetMissedFlagPairs(int32_t value) { mMissedFlagPairs = value; }
    void SetNextFlagPair(int32_t value) { mNextFlagPair = value; }
    void SetAvailableFrames(int32_t value) { mAvailableFrames = value; }
    void SetFinishState(int32_t value) { mFinishState = value; }
    void SetBestFinishTimeBefore(int32_t value) { mBestFinishTimeBefore = value; }
    void SetWeatherId(int32_t value) { mWeatherId = value; }
    void SetTrackId(int32_t value) { mTrackId = value; }
    int32_t GetAvailableFrames() const { return mAvailableFrames; }
    int32_t GetNextFlagPair() const { return mNextFlagPair; }
    int32_t GetMissedFlagPairs() const { return mMissedFlagPairs; }
    int32_t GetAuxCount() const { return mAuxCount; }
    int32_t GetFinishState() const { return mFinishState; }
    int32_t GetTrackId() const { return mTrackId; }
    int32_t GetWeatherId() const { return mWeatherId; }
    int32_t GetBestFinishTimeBefore() const { return mBestFinishTimeBefore; }
    void SetAuxMarkerA(int32_t value) { mAuxMarkerA = value; }
    void SetAuxMarkerB(int32_t value) { mAuxMarkerB = value; }
    int32_t GetAuxMarkerA() const { return mAuxMarkerA; }
    int32_t GetAuxMarkerB() const { return mAuxMarkerB; }

    // Declares the 17 class attributes (a start-up callback).
    static void DeclareAttributes();

private:
    // The skier appearance and the ski settings of the track and weather from
    // the appearance settings.
    void TakeAppearance(Object* appearanceSettings);

    int32_t mTrackId;
    int32_t mWeatherId;
    int32_t mBestFinishTimeBefore;
    int32_t mFinishState;
    int32_t mMaxJumpDist;
    Ptr<Object> mSkierAppearance;
    Ptr<Object> mSkiSettings;
    int32_t mNextFlagPair;
    int32_t mMissedFlagPairs;
    int32_t mAuxCount;
    int32_t mAvailableFrames;
    int32_t mAuxMarkerA;
    int32_t mAuxMarkerB;
};

} // namespace Ro3
