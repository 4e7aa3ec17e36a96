/*
 * Stores properties as one flat array in which each key sits at an even index with its value right
 * after it. Lookups scan from the front and ignore the case of keys, while setters overwrite the
 * first match or append a new pair. Numbers are kept as decimal text and parsed again whenever
 * they are needed. GetFirst, GetNext and ToString share one position, so only one walk can run at
 * a time.
 */
#include "app/console/PropertyContainer.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace Ro3 {

namespace {
// atoi's rules without its undefined overflow: blanks, an optional sign, digits;
// the value saturates at the 32-bit limits.
int32_t LeadingInteger(const char* text)
{
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*c))
        ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') {
        negative = *c == '-';
        ++c;
    }
    int64_t value = 0;
    while (*c >= '0' && *c <= '9') {
        value = value * 10 + (*c - '0');
        // Capping after each digit keeps the 64-bit value from overflowing however long the text
        // is. The cap is one above INT32_MAX so that -2147483648 can still be reached; a positive
        // 99999999999 ends as 2147483647.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
        ++c;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// Blanks and an optional sign, then the position of what follows.
const unsigned char* SkipBlanksAndSign(const char* text)
{
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*c))
        ++c;
    if (*c == '+' || *c == '-')
        ++c;
    return c;
}

String Decimal(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return String(text);
}

int32_t ClampedSum(int32_t a, int32_t b)
{
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(sum);
}
} // namespace

const String& GetNullString()
{
    static const String nullString("null");
    // A function static, so another file's static initialiser can call this before main and still
    // get a finished string.
    return nullString;
}

// Set up before main, as the rest of the engine expects of the shared null string.
[[maybe_unused]] static const String& gNullStringAtStart = GetNullString();

PropertyContainer::PropertyContainer() : mEntries(0, 1), mPosition(0) {}

PropertyContainer::PropertyContainer(const String& text) : mEntries(0, 1), mPosition(0) { ReadString(text); }

int32_t PropertyContainer::FindKey(const String& key, int32_t start) const
{
    if (start < 0)
        start = 0;
    // Rounds an odd start up to the next key, 3 becoming 4, so a value is never mistaken for a
    // key.
    start += start & 1;
    const String lowerKey = key.ToLower();
    for (int32_t i = start; i + 1 < mEntries.GetQuantity(); i += 2)
        if (mEntries[i].ToLower() == lowerKey)
            return i;
    return -1;
}

String& PropertyContainer::GetString(String& out, const String& key) const
{
    const int32_t index = FindKey(key);
    // A missing key and a key with an empty value both give an empty string.
    out = index >= 0 ? mEntries[index + 1] : String();
    return out;
}

String PropertyContainer::GetString(const String& key) const
{
    String value;
    return GetString(value, key);
}

bool PropertyContainer::GetInt(const String& key, int32_t& out) const
{
    const int32_t index = FindKey(key);
    // An empty value counts as no number and leaves out untouched, but text without digits, such
    // as "abc", succeeds with 0.
    if (index < 0 || mEntries[index + 1].IsEmpty())
        return false;
    out = LeadingInteger(mEntries[index + 1].GetText());
    return true;
}

bool PropertyContainer::HasValue(const String& key, const String& value) const
{
    // The shared null string is recognised by its address and stands for any value; another string
    // that reads "null" is compared as ordinary text.
    const bool anyValue = &value == &GetNullString();
    // Goes on past a match whose value differs, in case the key occurs again further on.
    for (int32_t index = FindKey(key); index >= 0; index = FindKey(key, index + 2))
        if (anyValue || mEntries[index + 1] == value)
            return true;
    return false;
}

bool PropertyContainer::HasIntValue(const String& key, int32_t value) const { return HasValue(key, Decimal(value)); }

void PropertyContainer::SetString(const String& key, const String& value)
{
    const int32_t index = FindKey(key);
    if (index >= 0) {
        mEntries[index + 1] = value;
        return;
    }
    // Key and value must be appended together, or every later pair would sit at the wrong index.
    mEntries.Append(key);
    mEntries.Append(value);
}

void PropertyContainer::SetInt(const String& key, int32_t value) { SetString(key, Decimal(value)); }

void PropertyContainer::AddInt(const String& key, int32_t amount)
{
    const int32_t index = FindKey(key);
    if (index < 0) {
        SetInt(key, amount);
        return;
    }
    // Only the leading number of the old text survives: "5 lives" plus 3 becomes "8". A sum past
    // the 32-bit range stops at its limit.
    SetInt(key, ClampedSum(LeadingInteger(mEntries[index + 1].GetText()), amount));
}

void PropertyContainer::SetMaxInt(const String& key, int32_t value)
{
    const int32_t index = FindKey(key);
    // Existing text without a number counts as 0 here, so a value of -1 does not replace it.
    if (index < 0 || LeadingInteger(mEntries[index + 1].GetText()) < value)
        SetInt(key, value);
}

bool PropertyContainer::GetFirst(String& key, String& value)
{
    mPosition = 0;
    return GetNext(key, value);
}

bool PropertyContainer::GetNext(String& key, String& value)
{
    if (mPosition < 0 || mPosition + 1 >= mEntries.GetQuantity())
        return false;
    key = mEntries[mPosition];
    value = mEntries[mPosition + 1];
    mPosition += 2;
    return true;
}

String& PropertyContainer::ToString(String& out, bool withKeys)
{
    // Ends a walk in progress: the next GetNext starts again at the first pair, so this must not
    // be called inside a GetNext loop.
    mPosition = 0;
    out = String();
    for (int32_t i = 0; i + 1 < mEntries.GetQuantity(); i += 2) {
        if (i > 0)
            out += ";";
        if (withKeys) {
            out += mEntries[i];
            out += "=";
        }
        out += mEntries[i + 1];
    }
    return out;
}

bool PropertyContainer::ReadString(const String& text)
{
    Array<String> pairs(0, 1);
    Tokenize(pairs, text, ';', true, '"');
    for (const String& pair : pairs) {
        Array<String> pieces(0, 1);
        Tokenize(pieces, pair, '=', true, '"');
        // Pairs before the bad one stay set: "a=1;b;c=3" stores a, fails at b and never reaches c.
        if (pieces.GetQuantity() != 2) {
            LogError("Property container, ReadString failed, invalid format");
            return false;
        }
        SetString(pieces[0], pieces[1]);
    }
    return true;
}

bool IsIntegerText(const String& text)
{
    const unsigned char* c = SkipBlanksAndSign(text.GetText());
    // Only the start is tested, so "12abc" passes too, as LeadingInteger would read 12 from it.
    return *c >= '0' && *c <= '9';
}

bool IsRealNotIntegerText(const String& text)
{
    if (IsIntegerText(text))
        return false;
    // Without a leading digit a real number must start with its decimal point.
    const unsigned char* c = SkipBlanksAndSign(text.GetText());
    // ".5" and "-.5" pass; "3.5" was already turned away above because it starts with a digit.
    return c[0] == '.' && c[1] >= '0' && c[1] <= '9';
}

} // namespace Ro3
