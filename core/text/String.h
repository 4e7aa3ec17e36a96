#pragma once
// The engine's byte string: a signed 32-bit length and a zero-terminated copy of
// the bytes. Every String made empty shares one constant empty text, so empty
// Strings never allocate. Wide text uses std::wstring (see TextConversion.h).
#include "core/containers/HashKey.h"

#include <cstdint>

namespace Ro3 {

template <class T> class Array;

class String {
public:
    String();
    String(const char* text);
    String(int32_t length, const char* bytes);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;

    int32_t GetLength() const { return mLength; }
    const char* GetText() const { return mText; }
    operator const char*() const { return mText; }
    bool IsEmpty() const { return mLength == 0; }

    // Equality and the hash look at the first `length` bytes; ordering, searches
    // and the case-insensitive tests look at the zero-terminated text.
    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator==(const char* other) const { return *this == String(other); }
    bool operator!=(const char* other) const { return !(*this == String(other)); }
    bool IsEqual(const String& other) const { return *this == other; }
    bool operator<(const String& other) const;
    bool EqualsNoCase(const String& other) const;
    bool BeginsWithNoCase(const String& other) const;
    bool EndsWithNoCase(const String& other) const;
    // djb2 over the bytes taken as signed 8-bit values.
    uint32_t GetHash() const;

    int32_t Find(char character, int32_t start = 0) const;
    int32_t FindLast(char character, int32_t start = 0) const;
    int32_t FindString(const String& substring, int32_t start = 0) const;

    int32_t ReplaceChar(char from, char to);
    int32_t ReplaceAll(const String& find, const String& replacement);
    String& operator+=(const String& other);
    String& AppendChar(char character);

    String operator+(const String& other) const;
    // Bytes from start to end, both inclusive, clamped to the text.
    String Mid(int32_t start, int32_t end) const;
    String MidFrom(int32_t start) const;
    String Trim() const;
    String ToUpper() const;
    String ToLower() const;
    bool ToInt(int32_t& out) const;
    // A new array (capacity 0, grow step 1) of the tokens, repeated separators
    // skipped, the double quote as quote character. The caller owns the array.
    Array<String>* Split(char separator) const;

private:
    void Release();
    static char* SharedEmpty();

    int32_t mLength;
    char* mText;
};

String operator+(const char* left, const String& right);

// A String key contributes only its LENGTH to the bucket rule, so Strings of one
// length share a bucket unless the table's owner installs a hash function of its own.
template <> struct HashKey<String> {
    static uint32_t Value(const String& key) { return static_cast<uint32_t>(key.GetLength()); }
};

} // namespace Ro3
