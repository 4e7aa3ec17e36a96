/*
 * Keeps text as a pointer and a length, where the pointer is either one shared empty byte or a
 * pool block of exactly length + 1 bytes. Methods that lengthen the text fill a new block, release
 * the old one and only then change the length, because Release computes the block's size from it.
 * The length may exceed the zero-terminated text: equality, hash and AppendChar go by the length,
 * while ordering, the searches and += stop at the first zero.
 */
#include "core/text/String.h"

#include "core/containers/Array.h"
#include "core/text/TextConversion.h"
#include "core/text/TextPool.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Ro3 {

namespace {
// Strings without a pool block point here, and Release recognizes it by its address, so
// default-made and moved-from Strings need no allocation.
char gSharedEmptyText[1] = {0};

// The bytes need no terminator, and zeros among them are copied like the rest.
char* CopyBytes(const char* bytes, int32_t length)
{
    char* text = TextPool::Allocate(static_cast<size_t>(length) + 1);
    std::memcpy(text, bytes, static_cast<size_t>(length));
    text[length] = 0;
    return text;
}

bool IsAsciiLetter(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

unsigned char LowerAscii(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + 32) : byte;
}

// Only ASCII letters match across case; bytes of 128 and above must be equal, whatever the locale.
// Both texts must hold count bytes, which the callers ensure by comparing lengths first.
bool EqualNoCase(const char* left, const char* right, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        unsigned char a = static_cast<unsigned char>(left[i]);
        unsigned char b = static_cast<unsigned char>(right[i]);
        if (a == b)
            continue;
        if (!IsAsciiLetter(a) || !IsAsciiLetter(b) || LowerAscii(a) != LowerAscii(b))
            return false;
    }
    return true;
}
} // namespace

char* String::SharedEmpty() { return gSharedEmptyText; }

String::String() : mLength(0), mText(SharedEmpty()) {}

String::String(const char* text) : mLength(0), mText(SharedEmpty())
{
    if (text == nullptr)
        return;
    // Even an empty source gets a text of its own; it behaves like any empty String.
    mLength = static_cast<int32_t>(std::strlen(text));
    mText = CopyBytes(text, mLength);
}

String::String(int32_t length, const char* bytes) : mLength(0), mText(SharedEmpty())
{
    if (length < 0 || (length > 0 && bytes == nullptr) || length == 0)
        return;
    mLength = length;
    mText = TextPool::Allocate(static_cast<size_t>(length) + 1);
    // Copy stops at a zero byte of the source, but the length keeps the given value.
    const void* zero = std::memchr(bytes, 0, static_cast<size_t>(length));
    const size_t copied = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes)
                                          : static_cast<size_t>(length);
    std::memcpy(mText, bytes, copied);
    // The fill includes the terminator: the five bytes ab, zero, cd are stored as ab and four
    // zeros, with length 5.
    std::memset(mText + copied, 0, static_cast<size_t>(length) + 1 - copied);
}

// The members must form a valid empty String first, because the assignment releases the old text.
String::String(const String& other) : mLength(0), mText(SharedEmpty()) { *this = other; }

String::String(String&& other) noexcept : mLength(other.mLength), mText(other.mText)
{
    // Without this reset both destructors would free the same block.
    other.mLength = 0;
    other.mText = SharedEmpty();
}

String::~String() { Release(); }

// Must run while mLength still matches the block; the caller sets the new length afterwards.
void String::Release()
{
    // Every text of its own holds exactly its length and the zero.
    if (mText != SharedEmpty())
        TextPool::Free(mText, static_cast<size_t>(mLength) + 1);
    mText = SharedEmpty();
}

String& String::operator=(const String& other)
{
    if (this == &other)
        return *this;
    // A source of length 0 gives the shared text even when it owns a block.
    char* text = other.mLength > 0 ? CopyBytes(other.mText, other.mLength) : SharedEmpty();
    Release();
    mLength = other.mLength;
    mText = text;
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    // Without this check, moving a String to itself would lose its text.
    if (this == &other)
        return *this;
    Release();
    mLength = other.mLength;
    mText = other.mText;
    other.mLength = 0;
    other.mText = SharedEmpty();
    return *this;
}

bool String::operator==(const String& other) const
{
    return mLength == other.mLength && std::memcmp(mText, other.mText, static_cast<size_t>(mLength)) == 0;
}

// Two Strings with the same text up to the first zero but different lengths are unequal, yet
// neither is less than the other.
bool String::operator<(const String& other) const { return std::strcmp(mText, other.mText) < 0; }

bool String::EqualsNoCase(const String& other) const
{
    return mLength == other.mLength && EqualNoCase(mText, other.mText, mLength);
}

bool String::BeginsWithNoCase(const String& other) const
{
    // The length check keeps the comparison inside this text. An empty other matches every String.
    return mLength >= other.mLength && EqualNoCase(mText, other.mText, other.mLength);
}

bool String::EndsWithNoCase(const String& other) const
{
    return mLength >= other.mLength && EqualNoCase(mText + (mLength - other.mLength), other.mText, other.mLength);
}

// Starts at 5381 and multiplies by 33 for each byte, so the text a gives 5381 * 33 + 97 = 177670.
// Bytes are added as signed values, 0xE9 as -23, so the result does not depend on whether the
// platform's char is signed.
uint32_t String::GetHash() const
{
    uint32_t hash = 5381;
    for (int32_t i = 0; i < mLength; ++i)
        hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(mText[i])));
    return hash;
}

int32_t String::Find(char character, int32_t start) const
{
    if (start < 0 || start >= mLength)
        return -1;
    const char* found = std::strchr(mText + start, character);
    // strchr also finds the terminator, so a search for the zero character is answered with -1.
    if (found == nullptr || character == 0)
        return -1;
    return static_cast<int32_t>(found - mText);
}

// The start is the left limit of the search, not the point from which it runs backwards: in abca,
// searching for a from 1 gives 3, and searching for b from 2 gives -1.
int32_t String::FindLast(char character, int32_t start) const
{
    if (start < 0 || start >= mLength)
        return -1;
    const char* found = std::strrchr(mText + start, character);
    if (found == nullptr || character == 0)
        return -1;
    return static_cast<int32_t>(found - mText);
}

int32_t String::FindString(const String& substring, int32_t start) const
{
    if (start < 0 || start >= mLength)
        return -1;
    // An empty substring is found at start itself.
    const char* found = std::strstr(mText + start, substring.mText);
    return found == nullptr ? -1 : static_cast<int32_t>(found - mText);
}

// Changes the bytes in place and goes by the length, so it also reaches bytes behind a zero; the
// length stays the same even when zeros are written.
int32_t String::ReplaceChar(char from, char to)
{
    int32_t replaced = 0;
    for (int32_t i = 0; i < mLength; ++i) {
        if (mText[i] == from) {
            mText[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

int32_t String::ReplaceAll(const String& find, const String& replacement)
{
    // The search is for find's zero-terminated text, whatever its length says
    // (a String made from fewer bytes than its length ends at its first zero), so
    // each step past an occurrence stays inside this text. An empty search text
    // would match everywhere and never end: replace nothing.
    const size_t findLength = std::strlen(find.mText);
    if (mLength == 0 || findLength == 0)
        return 0;
    if (std::strstr(mText, find.mText) == nullptr)
        return 0;

    // Build into a separate buffer (the arguments may be this String itself) and
    // resume after each inserted replacement, so replaced text is never searched again.
    std::string built;
    int32_t replaced = 0;
    const char* cursor = mText;
    const char* end = mText + std::strlen(mText);
    // Replacing ab with b in aab copies the first a, adds b and stops at the end: the result is ab
    // with a count of 1, although it contains ab again.
    while (cursor < end) {
        const char* hit = std::strstr(cursor, find.mText);
        if (hit == nullptr)
            break;
        built.append(cursor, static_cast<size_t>(hit - cursor));
        built.append(replacement.mText, std::strlen(replacement.mText));
        cursor = hit + findLength;
        ++replaced;
    }
    built.append(cursor, static_cast<size_t>(end - cursor));
    *this = String(static_cast<int32_t>(built.size()), built.data());
    return replaced;
}

// The new length is the sum of both lengths, while each copy stops at its first zero; the zero
// fill covers the difference. A String of length 5 holding ab, plus cd, becomes abcd with length
// 7.
String& String::operator+=(const String& other)
{
    const int32_t ownLength = static_cast<int32_t>(std::strlen(mText));
    const int32_t otherLength = static_cast<int32_t>(std::strlen(other.mText));
    const int32_t total = mLength + other.mLength;
    if (total <= 0) {
        Release();
        mLength = 0;
        return *this;
    }
    char* text = TextPool::Allocate(static_cast<size_t>(total) + 1);
    std::memset(text, 0, static_cast<size_t>(total) + 1);
    std::memcpy(text, mText, static_cast<size_t>(ownLength));
    std::memcpy(text + ownLength, other.mText, static_cast<size_t>(otherLength));
    // Released only after both copies, since other may be this String itself.
    Release();
    mLength = total;
    mText = text;
    return *this;
}

// Blocks have no spare room, so each call copies the whole text; building a long text this way
// takes quadratic time.
String& String::AppendChar(char character)
{
    char* text = TextPool::Allocate(static_cast<size_t>(mLength) + 2);
    std::memcpy(text, mText, static_cast<size_t>(mLength));
    text[mLength] = character;
    text[mLength + 1] = 0;
    Release();
    ++mLength;
    mText = text;
    return *this;
}

String String::operator+(const String& other) const
{
    String result(*this);
    result += other;
    return result;
}

String operator+(const char* left, const String& right) { return String(left) + right; }

// Both ends are inclusive: Mid(1, 3) of abcdef gives bcd. Positions outside the text are clamped,
// and a start behind the end gives an empty String.
String String::Mid(int32_t start, int32_t end) const
{
    if (start < 0)
        start = 0;
    if (end >= mLength)
        end = mLength - 1;
    if (end < start)
        return String();
    return String(end - start + 1, mText + start);
}

String String::MidFrom(int32_t start) const { return Mid(start, mLength - 1); }

// Only the space character is trimmed; tabs and line ends stay.
String String::Trim() const
{
    if (mLength == 0)
        return String();
    int32_t first = 0;
    // Never scan past the last byte: a text of blanks keeps one blank.
    while (first < mLength - 1 && mText[first] == ' ')
        ++first;
    int32_t last = mLength - 1;
    while (last > first && mText[last] == ' ')
        --last;
    return Mid(first, last);
}

String String::ToUpper() const
{
    String result(*this);
    for (int32_t i = 0; i < result.mLength; ++i)
        if (result.mText[i] >= 'a' && result.mText[i] <= 'z')
            result.mText[i] = static_cast<char>(result.mText[i] - 32);
    return result;
}

String String::ToLower() const
{
    String result(*this);
    for (int32_t i = 0; i < result.mLength; ++i)
        result.mText[i] = static_cast<char>(LowerAscii(static_cast<unsigned char>(result.mText[i])));
    return result;
}

bool String::ToInt(int32_t& out) const
{
    char* stop = nullptr;
    // Base 0 takes the base from the prefix: 0x10 gives 16 and 010 gives 8.
    long long value = std::strtoll(mText, &stop, 0);
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    // Trailing text is refused only when the value is 0: abc fails and leaves out unchanged, 12abc
    // gives 12, and an empty text gives 0 and true.
    if (value == 0 && *stop != 0)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

Array<String>* String::Split(char separator) const
{
    // The array is made with new and handed over, so the caller must delete it.
    auto* tokens = new Array<String>(0, 1);
    Tokenize(*tokens, *this, separator, true, '"');
    return tokens;
}

} // namespace Ro3
