#pragma once
// A track's configuration record, created only by its type name: four texts,
// two integers, a list of integers holding one 0, and one more integer.
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class TrackConfig : public Object {
    RO3_DECLARE_RTTI
public:
    TrackConfig() : mFirstInteger(0), mSecondInteger(0), mIntegers(0, 1), mLastInteger(0) { mIntegers.Append(0); }

    const String& GetText(int32_t index) const { return mTexts[index < 0 || index > 3 ? 0 : index]; }
    const Array<int32_t>& GetIntegers() const { return mIntegers; }

private:
    String mTexts[4];
    int32_t mFirstInteger;
    int32_t mSecondInteger;
    Array<int32_t> mIntegers;
    int32_t mLastInteger;
};

} // namespace Ro3
