/*
 * Builds, copies and extends the record of one run, on top of the fields that RaceDataBase holds.
 * The constructors fill it from the player's settings or from another record, and Clone goes
 * through the object text. A live opponent's record grows through AppendKeyEvents: each accepted
 * block adds its keys and raises the available frames, and a block without frames turns that total
 * into the final time. Reset here clears only this class's part and the top speed, and the
 * constructors depend on that.
 */
#include "race/records/RaceData.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/system/Log.h"
#include "race/records/RaceRecordText.h"
#include "race/records/RecordAppearance.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {
// Blocks come from other players: sums and products that leave the int range
// (or a step that is no number) must not wrap.
int32_t ClampToInt(double value)
{
    // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
    // is caught first. Other values lose their fraction.
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}
} // namespace

RO3_IMPLEMENT_RTTI(RaceData, "RaceData", RaceDataBase);
RO3_REGISTER_FACTORY(RaceData);
RO3_REGISTER_INITIALIZER(&RaceData::DeclareAttributes, 2);

// Binds each persisted field to its attribute index, 0 to 16 without gaps. Inherited protected
// fields have to be named through RaceData, since C++ does not let a derived class form such a
// member pointer through the base name. The appearance settings object and the run-time counters
// have no attribute, so they are lost in a save.
void RaceData::DeclareAttributes()
{
    DeclareClassAttribute<AttributeObject>(TYPE, "PlayerInfo", 0, &RaceData::mPlayerInfo);
    DeclareClassAttribute<AttributeObject>(TYPE, "KeyEvents", 1, &RaceData::mKeyEvents, 2, "Ro3.KeyEventStream");
    // MaxJumpDist below is bound to this class's own field; the base's longest jump is not
    // persisted.
    DeclareClassAttribute<AttributeInt>(TYPE, "OperatingSystem", 2, &RaceData::mOperatingSystem);
    DeclareClassAttribute<AttributeInt>(TYPE, "Credit", 3, &RaceData::mCredit);
    DeclareClassAttribute<AttributeInt>(TYPE, "PhysicsVersion", 4, &RaceData::mPhysicsVersion);
    DeclareClassAttribute<AttributeInt>(TYPE, "Distance", 5, &RaceData::mDistance);
    DeclareClassAttribute<AttributeInt>(TYPE, "FinalTime", 6, &RaceData::mFinalTime);
    DeclareClassAttribute<AttributeInt>(TYPE, "TopSpeed", 7, &RaceData::mTopSpeed);
    DeclareClassAttribute<AttributeArray>(TYPE, "CheckpointTimes", 8, &RaceData::mCheckpointTimes);
    DeclareClassAttribute<AttributeInt>(TYPE, "DataType", 9, &RaceData::mDataType);
    DeclareClassAttribute<AttributeObject>(TYPE, "SkierAppearance", 10, &RaceData::mSkierAppearance);
    DeclareClassAttribute<AttributeObject>(TYPE, "SkiSettings", 11, &RaceData::mSkiSettings);
    DeclareClassAttribute<AttributeInt>(TYPE, "FinishState", 12, &RaceData::mFinishState);
    DeclareClassAttribute<AttributeInt>(TYPE, "BestFinishTimeBefore", 13, &RaceData::mBestFinishTimeBefore);
    DeclareClassAttribute<AttributeInt>(TYPE, "TrackId", 14, &RaceData::mTrackId);
    DeclareClassAttribute<AttributeInt>(TYPE, "WeatherId", 15, &RaceData::mWeatherId);
    DeclareClassAttribute<AttributeInt>(TYPE, "MaxJumpDist", 16, &RaceData::mMaxJumpDist);
}

RaceData::RaceData()
{
    Reset();
}

RaceData::RaceData(int32_t dataType, int32_t credit, Object* playerInfo, Object* appearanceSettings,
                   int32_t trackId, int32_t weatherId, int32_t bestFinishTimeBefore)
    : RaceDataBase(playerInfo, appearanceSettings, credit, dataType)
{
    // The base constructor has already stored credit and data type. This Reset does not call the
    // base version, which would set them back to 0 and -1.
    Reset();
    mTrackId = trackId;
    mWeatherId = weatherId;
    mBestFinishTimeBefore = bestFinishTimeBefore;
    mTopSpeed = 0;
    mMaxJumpDist = 0;
    Object* settings = appearanceSettings;
    if (!RecordAppearance::IsAppearanceSettings(settings)) {
        // A record without its look would make a skier nobody can see; a
        // default look keeps the run going.
        LogError("RaceData::RaceData(): %s appearance settings, using new default ones",
                 settings == nullptr ? "no" : "wrong type of");
        // The member keeps the new settings alive while the raw pointer is used below, and it
        // replaces the rejected object the base constructor stored.
        mSecondObject = RecordAppearance::NewAppearanceSettings();
        settings = mSecondObject.Get();
    }
    // Has to follow the track and weather assignments, because the ski settings are looked up with
    // both.
    TakeAppearance(settings);
}

// The base part comes from its default constructor, which gives the system code, physics version
// and zero results. A null source leaves just that empty record.
RaceData::RaceData(const RaceData* source)
{
    Reset();
    if (source == nullptr)
        return;
    mDataType = source->mDataType;
    mCredit = source->mCredit;
    mPlayerInfo = source->mPlayerInfo;
    mTrackId = source->mTrackId;
    mWeatherId = source->mWeatherId;
    mBestFinishTimeBefore = source->mBestFinishTimeBefore;
    // Assigned directly, since SetTopSpeed would drop the value for a training record.
    mTopSpeed = source->mTopSpeed;
    mMaxJumpDist = source->mMaxJumpDist;
    mSkierAppearance = source->mSkierAppearance;
    mSkiSettings = source->mSkiSettings;
}

RaceData::~RaceData() = default;

void RaceData::TakeAppearance(Object* appearanceSettings)
{
    if (appearanceSettings == nullptr)
        return;
    mSkierAppearance = RecordAppearance::GetSkierAppearance(appearanceSettings);
    mSkiSettings = RecordAppearance::GetSkiSettings(appearanceSettings, mTrackId, mWeatherId);
}

// Unlike the base version this stores the value as given, even a smaller one: 40 followed by 25
// leaves 25. It writes the field that GetLongestJump of this class returns, not the base's.
void RaceData::SetLongestJump(int32_t longestJump)
{
    if (mDataType > 0)
        mMaxJumpDist = longestJump;
}

void RaceData::TruncateCheckpointTimes(int32_t count)
{
    // The base ignores a negative count, so it is turned into 0 here to empty the list.
    RaceDataBase::TruncateCheckpointTimes(count < 0 ? 0 : count);
}

int32_t RaceData::GetLastFrame() const
{
    // Looks the stream up without creating one, so asking for the last frame leaves the record
    // unchanged.
    const KeyEventStream* keys = FindKeyEvents();
    if (keys == nullptr)
        return 0;
    int32_t last = keys->GetLastFrame();
    if (keys->GetStateCount() > 0)
        last = std::max(last, keys->GetState(keys->GetStateCount() - 1).frame);
    return last;
}

// Overrides the base version without calling it, so a reset through a base pointer also leaves the
// key events and final time in place.
void RaceData::Reset()
{
    mTrackId = 0;
    mWeatherId = 0;
    mBestFinishTimeBefore = 0;
    mTopSpeed = 0;
    mMaxJumpDist = 0;
    mFinishState = RACING;
    mSkierAppearance = nullptr;
    mSkiSettings = nullptr;
    mNextFlagPair = 0;
    mMissedFlagPairs = 0;
    mAuxCount = 0;
    mAvailableFrames = 0;
    mAuxMarkerA = -1;
    mAuxMarkerB = -1;
}

Ptr<RaceData> RaceData::Clone()
{
    const String text = SaveToString(0);
    const Ptr<Object> loaded = LoadFromString(text, 0, RaceRecordText::GetAllowedTypes());
    // The type is checked before the static cast below, which does no check of its own. A failed
    // copy gives an empty pointer that callers have to test.
    if (!loaded || !loaded->IsDerived(RaceData::TYPE)) {
        LogError("RaceData::Clone(): the record does not copy");
        return Ptr<RaceData>();
    }
    Ptr<RaceData> copy(static_cast<RaceData*>(loaded.Get()));
    // The counters are not in the text, so they are carried over by hand. The two setters further
    // down act only for a data type above 0; otherwise the values read from the text stand.
    copy->mAuxCount = mAuxCount;
    copy->mAvailableFrames = mAvailableFrames;
    copy->mNextFlagPair = mNextFlagPair;
    copy->mMissedFlagPairs = mMissedFlagPairs;
    copy->SetTopSpeed(mTopSpeed);
    copy->SetLongestJump(mMaxJumpDist);
    return copy;
}

bool RaceData::AppendKeyEvents(const BroadcastBlock& block, double stepSeconds)
{
    if (block.frameCount == 0) {
        // Narrowing to float drops a tiny excess of the double product, which the rounding up
        // would turn into a whole millisecond: 10.000000000000002 becomes 10, not 11.
        const float stepMilliseconds = static_cast<float>(stepSeconds * 1000.0);
        const double perStep = std::ceil(static_cast<double>(stepMilliseconds));
        // The final time is whole milliseconds per step times the frames received so far. A step
        // of 0.0125 s gives 12.5, rounded up to 13, and 800 frames make 10400.
        mFinalTime = ClampToInt(perStep * static_cast<double>(mAvailableFrames));
        mFinishState = STOPPED;
        // Only a single decimal digit replaces the stopped state; empty or longer data leaves it.
        if (block.data.GetLength() == 1) {
            const char digit = block.data.GetText()[0];
            if (digit >= '0' && digit <= '9')
                mFinishState = digit - '0';
        }
        LogInfo("RaceData::AppendKeyEvents() user %d finalTime %d finishState %d", block.userId, mFinalTime,
                mFinishState);
        return true;
    }
    if (block.firstFrame < 0 || block.frameCount < 0) {
        // No block of a run covers frames before its start.
        LogError("RaceData::AppendKeyEvents() user %d block (%d + %d) refused", block.userId, block.firstFrame,
                 block.frameCount);
        return false;
    }
    // Added as doubles because the integer sum could overflow; a result beyond the range becomes
    // the largest int.
    const int32_t end = ClampToInt(static_cast<double>(block.firstFrame) + static_cast<double>(block.frameCount));
    // Frames already received are not taken again: a repeated or overlapping
    // block adds only its newer frames and never takes the available frames
    // back below keys the record already holds.
    const int32_t from = std::max(block.firstFrame, mAvailableFrames);
    // A block without data still raises the available frames below: no key changed during them. A
    // fully repeated block is not parsed at all.
    if (!block.data.IsEmpty() && from < end) {
        const Ptr<KeyEventStream> keys = RaceRecordText::DeserializeKeyEventBlock(block.data);
        // Only the keys of the block's own new frames: keys of later frames
        // would steer the opponent beyond the frames it has, earlier ones it passed.
        const Ptr<KeyEventStream> own = keys ? keys->CopyFrameRange(from, end) : Ptr<KeyEventStream>();
        // The copy can only hold the same entries or fewer, so comparing the counts is enough to
        // notice dropped ones.
        if (own && (own->GetEventCount() < keys->GetEventCount() || own->GetStateCount() < keys->GetStateCount()))
            LogWarning("RaceData::AppendKeyEvents() user %d: keys outside frames %d to %d dropped", block.userId,
                       from, end);
        if (own)
            GetKeyEvents()->Append(own.Get());
    }
    mAvailableFrames = std::max(mAvailableFrames, end);
    LogInfo("RaceData::AppendKeyEvents() user %d (%d + %d) availableFrames %i", block.userId, block.firstFrame,
            block.frameCount, mAvailableFrames);
    return true;
}

void RaceData::CopyResultFrom(const RaceData* other)
{
    if (other == nullptr)
        return;
    mFinalTime = other->mFinalTime;
    mFinishState = other->mFinishState;
    mDistance = other->mDistance;
}

void RaceData::SetCheckpointTime(int32_t index, int32_t time)
{
    if (index < 0)
        index = 0;
    // Appends zeros until the index exists. With one time stored and index 3, three zeros are
    // added and the last is then overwritten.
    while (mCheckpointTimes.GetQuantity() <= index)
        mCheckpointTimes.Append(0);
    mCheckpointTimes[index] = time;
}

} // namespace Ro3
