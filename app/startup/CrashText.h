#pragma once
// A text built inside a signal handler: a fixed buffer written with
// async-signal-safe steps only (no allocation, no locale, no stdio). What does
// not fit is cut off; the text stays zero-terminated.
#include <cstddef>
#include <cstdint>

namespace Ro3 {

class CrashText {
public:
    static constexpr size_t kCapacity = 16384;

    void Clear();
    CrashText& Append(const char* text);
    // Upper-case hexadecimal with at least minDigits digits ("%08X" for 8).
    CrashText& AppendHex(uint64_t value, int minDigits);
    // Decimal, right-aligned in at least width characters ("%2d" for 2).
    CrashText& AppendDecimal(int64_t value, int width);
    // Decimal with a fixed number of digits after the point ("%3.3f" for 3, 3),
    // from a count of thousandths.
    CrashText& AppendThousandths(int64_t thousandths, int width);

    const char* GetText() const { return mText; }
    size_t GetLength() const { return mLength; }

private:
    CrashText& AppendBytes(const char* bytes, size_t count);

    char mText[kCapacity + 1] = {};
    size_t mLength = 0;
};

} // namespace Ro3
