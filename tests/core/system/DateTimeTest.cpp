/*
 * Checks DateTime, which holds seconds since 1970 together with local calendar fields and converts
 * to and from a digit string, year first. The fields depend on the process time zone, so each case
 * sets TZ through LocalZone before it touches a DateTime. The current time comes from a clock
 * function that can be swapped.
 */
#include "core/system/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace DateTimeTestLocal {

using Ro3::DateTime;

namespace {
// Calendar fields depend on the local zone; each test fixes one.
class LocalZone {
public:
    // Remembers the previous TZ before replacing it. The text is copied because setenv may
    // invalidate the pointer from getenv.
    explicit LocalZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        mHadZone = old != nullptr;
        if (mHadZone)
            mOldZone = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ at once.
        tzset();
    }
    ~LocalZone()
    {
        if (mHadZone)
            setenv("TZ", mOldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells an unset TZ from an empty one, since restoring the two differs.
    bool mHadZone;
    std::string mOldZone;
};

int64_t FixedNow() { return 1267005600; } // 2010-02-24 10:00:00 UTC
} // namespace

TEST(DateTime, NegativeTimeBecomesStartOf1970InLocalTime)
{
    LocalZone zone("UTC0");
    DateTime time;
    time.SetTime(-5);
    EXPECT_EQ(time.GetSeconds(), 0);
    EXPECT_EQ(time.ToString(), "19700101000000");

    // Nested on purpose: destructors run in reverse, so this one restores UTC0 and the outer one
    // the original zone.
    LocalZone west("EST5");
    time.SetTime(-5);
    EXPECT_EQ(time.GetSeconds(), 0);
    EXPECT_EQ(time.ToString(), "19691231190000");
}

TEST(DateTime, ToStringIsFourteenDigitsYearFirst)
{
    LocalZone zone("CET-1");
    DateTime time;
    time.SetTime(1267005600 + 3 * 60 + 7);
    // 10:00:00 UTC plus 3 min 7 s is 11:03:07 in a zone one hour ahead.
    EXPECT_EQ(time.ToString(), "20100224110307");
    EXPECT_EQ(time.GetYear(), 2010);
    EXPECT_EQ(time.GetMonth(), 2);
    EXPECT_EQ(time.GetDay(), 24);
    EXPECT_EQ(time.GetHour(), 11);
    EXPECT_EQ(time.GetMinute(), 3);
    EXPECT_EQ(time.GetSecond(), 7);
}

TEST(DateTime, ParseOfToStringGivesBackSameFieldsAndSeconds)
{
    LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    // The first two times fall in winter and the last two in summer. The text carries no offset,
    // so Parse has to work out daylight saving itself.
    for (int64_t t : {int64_t(0), int64_t(1267005600), int64_t(1279972800), int64_t(2000000000)}) {
        DateTime written;
        written.SetTime(t);
        DateTime read;
        read.Parse(written.ToString());
        EXPECT_EQ(read.ToString(), written.ToString());
        EXPECT_EQ(read.GetSeconds(), t);
    }
}

TEST(DateTime, ParseOfEightDigitsKeepsTimeOfDay)
{
    LocalZone zone("UTC0");
    DateTime time;
    time.SetTime(1267005600 + 3600 + 120 + 3); // 11:02:03
    time.Parse("19991231");
    EXPECT_EQ(time.ToString(), "19991231110203");
    EXPECT_EQ(time.GetSeconds(), 946638123);
}

TEST(DateTime, UnreadableOrEarlyTextsEndAsSecondsZero)
{
    LocalZone zone("UTC0");
    DateTime time;
    time.SetTime(1267005600);
    time.Parse("garbage");
    EXPECT_EQ(time.ToString(), "20100224100000");
    EXPECT_EQ(time.GetSeconds(), 1267005600);

    time.Parse("19600101000000");
    // A date before 1970 keeps its fields, while the seconds stop at 0.
    EXPECT_EQ(time.GetYear(), 1960);
    EXPECT_EQ(time.GetSeconds(), 0);
}

TEST(DateTime, NowFollowsTheInjectedClock)
{
    LocalZone zone("UTC0");
    DateTime::SetClock(&FixedNow);
    const DateTime now = DateTime::Now();
    // Null brings back the system clock, which the second half and later tests need.
    DateTime::SetClock(nullptr);
    EXPECT_EQ(now.GetSeconds(), 1267005600);
    EXPECT_EQ(now.ToString(), "20100224100000");

    // The system time may tick during the test, so it is bounded from both sides instead of
    // compared for equality.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    DateTime system;
    system.SetNow();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(system.GetSeconds(), before);
    EXPECT_LE(system.GetSeconds(), after);
}

} // namespace DateTimeTestLocal
