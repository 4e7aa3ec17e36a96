#include "ads/world/AdExposure.h"

namespace Ro3 {

AdExposure::AdExposure()
{
    Clear();
}

void AdExposure::Clear()
{
    for (int32_t i = 0; i < CLASS_COUNT; ++i) {
        mIntegral[i] = 0.0f;
        mTime[i] = 0.0f;
    }
    mTotalIntegral = 0.0f;
    mTotalTime = 0.0f;
    mContacts = 0;
    mPeriodIntegral = 0.0f;
    mPeriodStart = 0.0;
    mVisible = false;
    mLastUpdate = 0.0;
    mLastIntegral = 0.0f;
    mLastTime = 0.0f;
}

bool AdExposure::Update(double time, float area, float fraction, bool inView, bool frameShown)
{
    if (mLastUpdate == 0.0 || mLastUpdate > time)
        mLastUpdate = time;
    mLastIntegral = 0.0f;
    mLastTime = 0.0f;
    const bool counts = area > MIN_AREA && inView && fraction > MIN_FRACTION && frameShown;
    if (counts) {
        if (!mVisible) {
            ++mContacts;
            mPeriodStart = time;
            mPeriodIntegral = 0.0f;
        }
        if (time < mPeriodStart + MAX_PERIOD) {
            const auto dt = static_cast<float>(time - mLastUpdate);
            const float increment = area * dt;
            mLastIntegral = increment;
            mLastTime = dt;
            mPeriodIntegral += increment;
            mTotalTime += dt;
            mTotalIntegral += increment;
        }
        mVisible = true;
    } else {
        mVisible = false;
    }
    mLastUpdate = time;
    return counts;
}

void AdExposure::AddToClass(int32_t shareClass)
{
    if (shareClass < 0 || shareClass >= CLASS_COUNT)
        return;
    mIntegral[shareClass] += mLastIntegral;
    mTime[shareClass] += mLastTime;
}

int32_t AdExposure::GetShareClass(float bannerTotal, float sum)
{
    if (!(sum > 0.0f) || !(bannerTotal > 0.0f))
        return 0;
    float r = bannerTotal / sum * 5.0f;
    if (r >= 5.0f)
        r = 4.0f;
    return static_cast<int32_t>(r);
}

float AdExposure::GetTime(int32_t shareClass) const
{
    return shareClass >= 0 && shareClass < CLASS_COUNT ? mTime[shareClass] : 0.0f;
}

float AdExposure::GetIntegral(int32_t shareClass) const
{
    return shareClass >= 0 && shareClass < CLASS_COUNT ? mIntegral[shareClass] : 0.0f;
}

} // namespace Ro3
