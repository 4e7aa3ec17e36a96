/*
 * Formats race times, time differences and hours as text, using integer arithmetic throughout.
 */
#include "race/base/RaceModeBase.h"


#include <cstdio>
#include <cwchar>

namespace Ro3 {

std::wstring RaceModeBase::FormatTime(int32_t milliseconds, int32_t digits)
{
    wchar_t text[32];
    // Zero means no time and gives dashes: 3 digits return " -:--.---".
    if (milliseconds == 0) {
        std::wstring blank = L" -:--";
        if (digits > 0)
            blank += L"." + std::wstring(static_cast<size_t>(digits < 8 ? digits : 8), L'-');
        return blank;
    }
    const wchar_t sign = milliseconds < 0 ? L'-' : L' ';
    // In 64 bits: the magnitude of the lowest int does not fit 32.
    const int64_t magnitude = milliseconds < 0 ? -int64_t(milliseconds) : int64_t(milliseconds);
    const int64_t minutes = magnitude / 60000;
    const int64_t seconds = magnitude / 1000 - 60 * minutes;
    int64_t fraction = magnitude % 1000;
    // Cuts digits off instead of rounding. 61987 ms with 2 digits leaves 987 / 10 = 98 and gives "
    // 1:01.98".
    for (int32_t d = digits; d < 3; ++d)
        fraction /= 10;
    if (digits > 0)
        std::swprintf(text, 32, L"%lc%lld:%02lld.%0*lld", static_cast<wint_t>(sign), static_cast<long long>(minutes),
                      static_cast<long long>(seconds), digits < 8 ? digits : 8, static_cast<long long>(fraction));
    else
        std::swprintf(text, 32, L"%lc%lld:%02lld", static_cast<wint_t>(sign), static_cast<long long>(minutes),
                      static_cast<long long>(seconds));
    return text;
}

std::wstring RaceModeBase::FormatTimeDifference(int32_t milliseconds)
{
    wchar_t text[32];
    // A difference of zero gets a plus sign.
    const wchar_t sign = milliseconds < 0 ? L'-' : L'+';
    const int64_t magnitude = milliseconds < 0 ? -int64_t(milliseconds) : int64_t(milliseconds);
    // Below one minute the thousandths are shown, from there on minutes and whole seconds: 1234
    // gives "+ 1.234" and -75500 gives "- 1:15".
    if (magnitude < 60000)
        std::swprintf(text, 32, L"%lc %lld.%03lld", static_cast<wint_t>(sign),
                      static_cast<long long>(magnitude / 1000), static_cast<long long>(magnitude % 1000));
    else
        std::swprintf(text, 32, L"%lc %lld:%02lld", static_cast<wint_t>(sign),
                      static_cast<long long>(magnitude / 60000), static_cast<long long>(magnitude / 1000 % 60));
    return text;
}

std::wstring RaceModeBase::FormatHours(int32_t seconds)
{
    wchar_t text[32];
    // 3725 seconds give "01:02:05". Two digits are a minimum width, so 100 hours or more simply
    // take more room.
    std::swprintf(text, 32, L"%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

} // namespace Ro3
