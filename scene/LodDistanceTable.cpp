/*
 * Keeps each child's minimum and maximum distance in four float arrays and finds the child whose
 * world range holds a value. Distances enter through SetModelDistance or Load, ScaleToWorld turns
 * the model ones into world ones, and Select reads only the world ones. Load gives the world
 * arrays their sizes but no computed values, so ScaleToWorld has to run before Select. The getters
 * read through Entry and so accept an index the arrays lack.
 */
#include "scene/LodDistanceTable.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <algorithm>
#include <string>

namespace Ro3 {

namespace {

// With three values, index 5 gives the third under RepeatLast and 0 under Empty. A minimum and
// maximum that are both 0 make the range [0, 0), which holds no value.
float Entry(const Array<float>& values, int32_t index, LodDistanceTable::MissingRange missing)
{
    const int32_t count = values.GetQuantity();
    if (missing == LodDistanceTable::MissingRange::RepeatLast) {
        // std::clamp needs its upper limit at or above its lower one, and count - 1 would be -1
        // here.
        if (count == 0)
            return 0.0f;
        return values[std::clamp(index, 0, count - 1)];
    }
    return index >= 0 && index < count ? values[index] : 0.0f;
}

// Reads a count of entries that the file does not back with values; false
// (logged, load failed) for a negative count or one the load cannot afford.
bool ReadUnbackedCount(Stream& stream, int32_t& count, const char* owner, const char* what)
{
    count = 0;
    stream.Read4(count);
    if (stream.HasLoadFailed())
        return false;
    // The product is taken in 64 bits, as a count of 2^30 times 4 no longer fits in 32.
    if (count < 0 || !stream.GrantSpareBytes(static_cast<int64_t>(count) * 4)) {
        LogError("%s::Load: %s count %d is not allowed", owner, what, count);
        stream.FailLoad();
        return false;
    }
    return true;
}

bool ReadRange(Stream& stream, Array<float>& values, const std::string& what)
{
    int32_t count = 0;
    if (!stream.ReadCount(count, 4, what.c_str()))
        return false;
    values.Reserve(0, false);
    values.SetQuantity(count);
    stream.Read4Array(count, values.GetElements());
    return !stream.HasLoadFailed();
}

void WriteRange(Stream& stream, const Array<float>& values)
{
    stream.Write4(values.GetQuantity());
    stream.Write4Array(values.GetQuantity(), values.GetElements());
}

} // namespace

LodDistanceTable::LodDistanceTable()
    : mModelMinDist(0, 1), mModelMaxDist(0, 1), mWorldMinDist(0, 1), mWorldMaxDist(0, 1)
{
}

void LodDistanceTable::SetModelDistance(const char* owner, int32_t index, float minimum, float maximum)
{
    if (index < 0) {
        LogError("%s::SetModelDistance: index %d is negative", owner, index);
        return;
    }
    // The four arrays grow together, so that index is valid in each for the writes below. The
    // world entries get the unscaled distances, which stand until the next ScaleToWorld.
    for (Array<float>* values : {&mModelMinDist, &mModelMaxDist, &mWorldMinDist, &mWorldMaxDist})
        if (values->GetQuantity() <= index)
            values->SetQuantity(index + 1);
    mModelMinDist[index] = minimum;
    mModelMaxDist[index] = maximum;
    mWorldMinDist[index] = minimum;
    mWorldMaxDist[index] = maximum;
}

float LodDistanceTable::GetModelMinDistance(int32_t index) const
{
    return Entry(mModelMinDist, index, MissingRange::Empty);
}

float LodDistanceTable::GetModelMaxDistance(int32_t index) const
{
    return Entry(mModelMaxDist, index, MissingRange::Empty);
}

float LodDistanceTable::GetWorldMinDistance(int32_t index, MissingRange missing) const
{
    return Entry(mWorldMinDist, index, missing);
}

float LodDistanceTable::GetWorldMaxDistance(int32_t index, MissingRange missing) const
{
    return Entry(mWorldMaxDist, index, missing);
}

void LodDistanceTable::ScaleToWorld(float scale, int32_t slots, MissingRange missing)
{
    if (mWorldMinDist.GetQuantity() < slots)
        mWorldMinDist.SetQuantity(slots);
    if (mWorldMaxDist.GetQuantity() < slots)
        mWorldMaxDist.SetQuantity(slots);
    // Model ranges [0, 10) and [10, 50) with scale 2 and three slots give [0, 20), [20, 100) and,
    // for the third, [0, 0) or [20, 100) again, depending on missing.
    for (int32_t i = 0; i < slots; ++i) {
        mWorldMinDist[i] = scale * Entry(mModelMinDist, i, missing);
        mWorldMaxDist[i] = scale * Entry(mModelMaxDist, i, missing);
    }
}

int32_t LodDistanceTable::Select(float value, int32_t slots) const
{
    // Neighbours can share a limit: with [0, 20) and [20, 100), 20 selects child 1 and 100 gives
    // -1. Where ranges overlap, the lowest index wins.
    const int32_t count = std::min({slots, mWorldMinDist.GetQuantity(), mWorldMaxDist.GetQuantity()});
    for (int32_t i = 0; i < count; ++i)
        if (mWorldMinDist[i] <= value && value < mWorldMaxDist[i])
            return i;
    return -1;
}

bool LodDistanceTable::Load(Stream& stream, const char* owner)
{
    int32_t worldMinimum = 0;
    int32_t worldMaximum = 0;
    if (!ReadUnbackedCount(stream, worldMinimum, owner, "world minimum") ||
        !ReadUnbackedCount(stream, worldMaximum, owner, "world maximum"))
        return false;
    if (!ReadRange(stream, mModelMinDist, std::string(owner) + " model minimum") ||
        !ReadRange(stream, mModelMaxDist, std::string(owner) + " model maximum"))
        return false;
    // The world arrays are resized only once both model arrays have been read, so a failed load
    // leaves them as they were.
    mWorldMinDist.Reserve(0, false);
    mWorldMinDist.SetQuantity(worldMinimum);
    mWorldMaxDist.Reserve(0, false);
    mWorldMaxDist.SetQuantity(worldMaximum);
    return true;
}

void LodDistanceTable::Save(Stream& stream) const
{
    stream.Write4(mWorldMinDist.GetQuantity());
    stream.Write4(mWorldMaxDist.GetQuantity());
    WriteRange(stream, mModelMinDist);
    WriteRange(stream, mModelMaxDist);
}

int32_t LodDistanceTable::GetMemoryUsed() const
{
    return 4 * (mModelMinDist.GetCapacity() + mModelMaxDist.GetCapacity() + mWorldMinDist.GetCapacity() +
                mWorldMaxDist.GetCapacity());
}

int32_t LodDistanceTable::GetDiskUsed() const
{
    // The 16 bytes are the four 4-byte counts that Save writes.
    return 16 + 4 * (mModelMinDist.GetQuantity() + mModelMaxDist.GetQuantity());
}

} // namespace Ro3
