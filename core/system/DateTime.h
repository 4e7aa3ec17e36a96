#pragma once
// A date and time of day in local time with a fixed 14-digit text form
// (yyyymmddhhmmss), used for file names and server time stamps.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class DateTime {
public:
    // Seconds since 1970-01-01 00:00:00 UTC of "now".
    using Clock = int64_t (*)();

    // Seconds 0 and every calendar field 0 until set.
    DateTime();

    // Negative times are taken as 0; the calendar fields are the local time of t.
    void SetTime(int64_t t);
    void SetNow();
    static DateTime Now();

    // "%04d%02d%02d%02d%02d%02d" of year, month, day, hour, minute and second.
    String ToString() const;
    // Reads the fields in the order of ToString; fields that cannot be read keep
    // their values. The seconds become the local time of the fields, 0 when that
    // is negative or cannot be computed.
    void Parse(const String& text);

    // Replaces the system clock behind SetNow and Now (tests fix "now" with it);
    // null restores the system clock.
    static void SetClock(Clock clock);

    int64_t GetSeconds() const { return mSeconds; }
    int32_t GetYear() const { return mYear; }
    int32_t GetMonth() const { return mMonth; }
    int32_t GetDay() const { return mDay; }
    int32_t GetHour() const { return mHour; }
    int32_t GetMinute() const { return mMinute; }
    int32_t GetSecond() const { return mSecond; }

private:
    int64_t mSeconds;
    int32_t mYear;
    int32_t mMonth;
    int32_t mDay;
    int32_t mHour;
    int32_t mMinute;
    int32_t mSecond;
};

} // namespace Ro3
