#pragma once
// The engine part of every race record: what the server stores for a finished
// run and hands back as a ghost, what the profile keeps as the best training run
// and what validation replays. It holds the run's key events, the racer's
// player information and the run's results. The base declares no class
// attributes: the game's record (RaceData) declares these fields under its own
// attribute order ("PlayerInfo", "KeyEvents", "OperatingSystem", "Credit",
// "PhysicsVersion", "Distance", "FinalTime", "TopSpeed", "CheckpointTimes",
// "DataType"), so a plain base record saves only its object part.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "race/records/KeyEventStream.h"

#include <cstdint>

namespace Ro3 {

class RaceDataBase : public Object {
    RO3_DECLARE_RTTI
public:
    // The operating-system code and physics version a new record carries.
    static constexpr int32_t ENGINE_OPERATING_SYSTEM = 0;
    static constexpr int32_t ENGINE_PHYSICS_VERSION = -1;

    RaceDataBase();
    RaceDataBase(Object* playerInfo, Object* secondObject, int32_t credit, int32_t dataType);
    ~RaceDataBase() override;

    // A hook of the game's record; the engine logs and answers the empty text.
    virtual String GetSerializedString();
    virtual void SetDistance(int32_t distance) { mDistance = distance; }
    virtual void SetFinalTime(int32_t finalTime) { mFinalTime = finalTime; }
    // The "max" setters keep the larger value, and only for a positive data type.
    virtual void SetTopSpeed(int32_t topSpeed);
    virtual void SetLongestJump(int32_t longestJump);
    virtual void SetCheckpointTimes(const Array<int32_t>& times) { mCheckpointTimes = times; }
    virtual void TruncateCheckpointTimes(int32_t count);
    virtual void AppendCheckpointTime(int32_t time) { mCheckpointTimes.Append(time); }
    virtual void SetDataType(int32_t dataType) { mDataType = dataType; }
    virtual void SetKeyEvents(KeyEventStream* keyEvents) { mKeyEvents = keyEvents; }
    virtual void SetPlayerInfo(Object* playerInfo) { mPlayerInfo = playerInfo; }
    virtual Object* GetPlayerInfo() const { return mPlayerInfo.Get(); }
    virtual int32_t GetFinalTime() const { return mFinalTime; }
    virtual int32_t GetDistance() const { return mDistance; }
    virtual int32_t GetTopSpeed() const { return mTopSpeed; }
    virtual int32_t GetLongestJump() const { return mLongestJump; }
    virtual int32_t GetCheckpointCount() const { return mCheckpointTimes.GetQuantity(); }
    // 0 for an index outside the checkpoints.
    virtual int32_t GetCheckpointTime(int32_t index) const;
    // Creates an empty stream when there is none.
    virtual KeyEventStream* GetKeyEvents();
    virtual Object* GetSecondObject() const { return mSecondObject.Get(); }
    virtual int32_t GetDataType() const { return mDataType; }
    virtual int32_t GetCredit() const { return mCredit; }
    // The server game a record was made for; tools and tests that prepare
    // submitted runs set it (not a slot of the record's type).
    void SetCredit(int32_t credit) { mCredit = credit; }
    virtual int32_t GetOperatingSystem() const { return mOperatingSystem; }
    virtual int32_t GetPhysicsVersion() const { return mPhysicsVersion; }
    // The key-event stream's last frame; 0 without a stream.
    virtual int32_t GetLastFrame() const;
    // Results 0, no key events, data type -1; player info and checkpoints stay.
    virtual void Reset();

    // The stream as it is, without creating one.
    KeyEventStream* FindKeyEvents() const { return mKeyEvents.Get(); }
    const Array<int32_t>& GetCheckpointTimes() const { return mCheckpointTimes; }

protected:
    Ptr<KeyEventStream> mKeyEvents;
    Ptr<Object> mPlayerInfo;
    Ptr<Object> mSecondObject;
    int32_t mOperatingSystem;
    int32_t mCredit;
    int32_t mPhysicsVersion;
    int32_t mDistance;
    int32_t mFinalTime;
    int32_t mTopSpeed;
    int32_t mLongestJump;
    Array<int32_t> mCheckpointTimes;
    int32_t mDataType;
};

} // namespace Ro3
