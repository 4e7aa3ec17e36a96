#pragma once
// The distance ranges of a level-of-detail switch: one range [min, max) per
// child in model units, and the same ranges scaled into world units at each
// selection. The world ranges are not stored in files (only how many there
// were), as they are recomputed before every use.
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

class Stream;

class LodDistanceTable {
public:
    // How a child past the stored model ranges gets its range: an empty one,
    // or the last stored range's.
    enum class MissingRange { Empty, RepeatLast };

    LodDistanceTable();

    // Sets entry i of the model and world ranges (the tables grow to cover
    // i); a negative index is refused and logged under owner's name.
    void SetModelDistance(const char* owner, int32_t index, float minimum, float maximum);
    int32_t GetModelCount() const { return mModelMinDist.GetQuantity(); }
    float GetModelMinDistance(int32_t index) const;
    float GetModelMaxDistance(int32_t index) const;
    float GetWorldMinDistance(int32_t index, MissingRange missing) const;
    float GetWorldMaxDistance(int32_t index, MissingRange missing) const;

    // Recomputes the world ranges of the first slots children as the model
    // ranges times scale.
    void ScaleToWorld(float scale, int32_t slots, MissingRange missing);
    // The first of the first slots children whose world range holds value, or
    // -1 when none does.
    int32_t Select(float value, int32_t slots) const;

    // The world range counts, then the model minima and maxima (count and
    // values each). Load names owner in its messages; false when it failed.
    bool Load(Stream& stream, const char* owner);
    void Save(Stream& stream) const;
    // The bytes of the four tables' storage, and of their record.
    int32_t GetMemoryUsed() const;
    int32_t GetDiskUsed() const;

private:
    Array<float> mModelMinDist;
    Array<float> mModelMaxDist;
    Array<float> mWorldMinDist;
    Array<float> mWorldMaxDist;
};

} // namespace Ro3
