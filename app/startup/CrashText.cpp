/*
 * Collects text and numbers in a fixed buffer by plain loops, without library calls. The text and
 * number methods all store through AppendBytes, which alone checks the capacity and sets the
 * terminator, and they return the object so that calls can be chained.
 */
#include "app/startup/CrashText.h"

namespace Ro3 {

void CrashText::Clear()
{
    mLength = 0;
    mText[0] = 0;
}

CrashText& CrashText::AppendBytes(const char* bytes, size_t count)
{
    // Stops at kCapacity characters; the array's one extra element is kept for the terminator.
    for (size_t i = 0; i < count && mLength < kCapacity; ++i)
        mText[mLength++] = bytes[i];
    mText[mLength] = 0;
    return *this;
}

CrashText& CrashText::Append(const char* text)
{
    if (text == nullptr)
        return *this;
    size_t count = 0;
    while (text[count] != 0)
        ++count;
    return AppendBytes(text, count);
}

CrashText& CrashText::AppendHex(uint64_t value, int minDigits)
{
    static const char digits[] = "0123456789ABCDEF";
    char reversed[16];
    int count = 0;
    // Digits come out lowest first and are written back in reverse; 0x1F with 8 digits gives six
    // zeros, then "1F". The loop body runs once even for 0, which yields "0".
    do {
        reversed[count++] = digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    for (int i = count; i < minDigits && i < 64; ++i)
        AppendBytes("0", 1);
    while (count > 0)
        AppendBytes(&reversed[--count], 1);
    return *this;
}

CrashText& CrashText::AppendDecimal(int64_t value, int width)
{
    char reversed[24];
    int count = 0;
    const bool negative = value < 0;
    // Digits of the magnitude, taken without negating the most negative value.
    do {
        // The remainder has the sign of value: -37 % 10 is -7, stored as '7'.
        const int64_t digit = value % 10;
        reversed[count++] = static_cast<char>('0' + (digit < 0 ? -digit : digit));
        value /= 10;
    } while (value != 0);
    if (negative)
        reversed[count++] = '-';
    for (int i = count; i < width && i < 64; ++i)
        AppendBytes(" ", 1);
    while (count > 0)
        AppendBytes(&reversed[--count], 1);
    return *this;
}

CrashText& CrashText::AppendThousandths(int64_t thousandths, int width)
{
    // Negative counts become 0, since their remainders would give characters below '0'.
    if (thousandths < 0)
        thousandths = 0;
    char fraction[4] = {static_cast<char>('0' + thousandths / 100 % 10), static_cast<char>('0' + thousandths / 10 % 10),
                        static_cast<char>('0' + thousandths % 10), 0};
    // The integer part's width leaves room for the point and three digits.
    AppendDecimal(thousandths / 1000, width > 4 ? width - 4 : 0);
    AppendBytes(".", 1);
    return Append(fraction);
}

} // namespace Ro3
