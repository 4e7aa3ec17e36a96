#pragma once
// What one ad rectangle in the world has been seen: per share class the time
// and the integral (on-screen area fraction times time), the contacts (how
// often it came into view) and the current sighting. A frame counts only
// with more than 0.001 of the screen, more than 80 % of the rectangle in
// view and the rectangle's banner shown; one sighting counts at most 30 s,
// after which the rectangle must leave the view and come back to count again.
#include <cstdint>

namespace Ro3 {

class AdExposure {
public:
    static constexpr int32_t CLASS_COUNT = 5;
    static constexpr float MIN_AREA = 0.001f;
    static constexpr float MIN_FRACTION = 0.8f;
    static constexpr double MAX_PERIOD = 30.0;

    AdExposure();

    // One frame at time (seconds): area of the screen and fraction of the
    // rectangle in view. Answers whether the frame counts.
    bool Update(double time, float area, float fraction, bool inView, bool frameShown);
    // The last update's integral and time go into the share class.
    void AddToClass(int32_t shareClass);
    // Every counter, the visible flag and the last update time back to 0.
    void Clear();

    // The share class of a banner's part of all ad area counted in a frame:
    // below 20 %, 20-40 %, 40-60 %, 60-80 %, at least 80 %; 0 without a sum.
    static int32_t GetShareClass(float bannerTotal, float sum);

    float GetLastIntegral() const { return mLastIntegral; }
    float GetLastTime() const { return mLastTime; }
    float GetTotalTime() const { return mTotalTime; }
    float GetTotalIntegral() const { return mTotalIntegral; }
    float GetTime(int32_t shareClass) const;
    float GetIntegral(int32_t shareClass) const;
    int32_t GetContacts() const { return mContacts; }
    bool IsVisible() const { return mVisible; }

private:
    float mIntegral[CLASS_COUNT];
    float mTotalIntegral;
    float mTotalTime;
    float mTime[CLASS_COUNT];
    int32_t mContacts;
    float mPeriodIntegral;
    double mPeriodStart;
    bool mVisible;
    double mLastUpdate;
    float mLastIntegral;
    float mLastTime;
};

} // namespace Ro3
