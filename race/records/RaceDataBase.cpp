/*
 * Holds the fields and default behaviour shared by race records. Both constructors start from
 * Reset, which leaves the data type at -1, so the top speed and longest jump setters ignore values
 * until a positive type is set.
 */
#include "race/records/RaceDataBase.h"

#include "core/system/Log.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(RaceDataBase, "Ro3::Race.RaceDataBase", Object);
RO3_REGISTER_FACTORY(RaceDataBase);

RaceDataBase::RaceDataBase() : mCheckpointTimes(0, 1)
{
    // A virtual call in a constructor reaches this class's version, so a derived class has to
    // reset its own fields itself.
    Reset();
}

RaceDataBase::RaceDataBase(Object* playerInfo, Object* secondObject, int32_t credit, int32_t dataType)
    : mCheckpointTimes(0, 1)
{
    // Comes first, because it would overwrite the credit and data type set below.
    Reset();
    mPlayerInfo = playerInfo;
    mSecondObject = secondObject;
    mCredit = credit;
    mDataType = dataType;
}

RaceDataBase::~RaceDataBase() = default;

String RaceDataBase::GetSerializedString()
{
    LogError("Ro3::RaceData::GetSerializedString(): overwrite this function!");
    return String();
}

void RaceDataBase::SetTopSpeed(int32_t topSpeed)
{
    if (mDataType > 0 && topSpeed > mTopSpeed)
        mTopSpeed = topSpeed;
}

void RaceDataBase::SetLongestJump(int32_t longestJump)
{
    if (mDataType > 0 && longestJump > mLongestJump)
        mLongestJump = longestJump;
}

// Only shortens the list: a count of 5 with 3 times stored changes nothing.
void RaceDataBase::TruncateCheckpointTimes(int32_t count)
{
    if (count >= 0 && count < mCheckpointTimes.GetQuantity())
        mCheckpointTimes.SetQuantity(count);
}

int32_t RaceDataBase::GetCheckpointTime(int32_t index) const
{
    if (index < 0 || index >= mCheckpointTimes.GetQuantity())
        return 0;
    return mCheckpointTimes[index];
}

// The record keeps its own reference, and Reset or SetKeyEvents gives it up, so the returned
// pointer should not be kept across them.
KeyEventStream* RaceDataBase::GetKeyEvents()
{
    if (!mKeyEvents)
        mKeyEvents = new KeyEventStream();
    return mKeyEvents.Get();
}

int32_t RaceDataBase::GetLastFrame() const
{
    return mKeyEvents ? mKeyEvents->GetLastFrame() : 0;
}

void RaceDataBase::Reset()
{
    mOperatingSystem = ENGINE_OPERATING_SYSTEM;
    mPhysicsVersion = ENGINE_PHYSICS_VERSION;
    mCredit = 0;
    mDistance = 0;
    mFinalTime = 0;
    mTopSpeed = 0;
    mLongestJump = 0;
    mKeyEvents = nullptr;
    mDataType = -1;
}

} // namespace Ro3
