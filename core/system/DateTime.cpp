#include "core/system/DateTime.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace Ro3 {

namespace {
int64_t SystemClock() { return static_cast<int64_t>(std::time(nullptr)); }

std::atomic<DateTime::Clock>& CurrentClock()
{
    static std::atomic<DateTime::Clock> clock{&SystemClock};
    return clock;
}
} // namespace

DateTime::DateTime() : mSeconds(0), mYear(0), mMonth(0), mDay(0), mHour(0), mMinute(0), mSecond(0) {}

void DateTime::SetTime(int64_t t)
{
    if (t < 0)
        t = 0;
    mSeconds = t;
    const time_t converted = static_cast<time_t>(t);
    tm local{};
    // A time too far ahead for the calendar keeps the previous fields.
    if (localtime_r(&converted, &local) == nullptr)
        return;
    mYear = local.tm_year + 1900;
    mMonth = local.tm_mon + 1;
    mDay = local.tm_mday;
    mHour = local.tm_hour;
    mMinute = local.tm_min;
    mSecond = local.tm_sec;
}

void DateTime::SetNow() { SetTime(CurrentClock().load()()); }

DateTime DateTime::Now()
{
    DateTime now;
    now.SetNow();
    return now;
}

String DateTime::ToString() const
{
    char text[96];
    std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", mYear, mMonth, mDay, mHour, mMinute, mSecond);
    return String(text);
}

void DateTime::Parse(const String& text)
{
    int fields[6] = {mYear, mMonth, mDay, mHour, mMinute, mSecond};
    // sscanf stops at the first field it cannot read and leaves that one and the rest alone.
    std::sscanf(text.GetText(), "%4d%2d%2d%2d%2d%2d", &fields[0], &fields[1], &fields[2], &fields[3], &fields[4],
                &fields[5]);
    mYear = fields[0];
    mMonth = fields[1];
    mDay = fields[2];
    mHour = fields[3];
    mMinute = fields[4];
    mSecond = fields[5];

    tm local{};
    local.tm_year = mYear - 1900;
    local.tm_mon = mMonth - 1;
    local.tm_mday = mDay;
    local.tm_hour = mHour;
    local.tm_min = mMinute;
    local.tm_sec = mSecond;
    // Whether daylight-saving time applies is the platform's call.
    local.tm_isdst = -1;
    const time_t seconds = std::mktime(&local);
    mSeconds = seconds < 0 ? 0 : static_cast<int64_t>(seconds);
}

void DateTime::SetClock(Clock clock) { CurrentClock().store(clock != nullptr ? clock : &SystemClock); }

} // namespace Ro3
