/*
 * Formats printf-style text, narrow or wide, one conversion at a time, so that one argument the
 * locale cannot convert does not cost the whole line. Parse first reads the entire format and
 * notes each conversion and the kind of each argument; TakeArguments then reads the argument list
 * once, in order; Format finally renders piece by piece. The order matters, because positional
 * arguments may be used in any sequence but can only be read from first to last with their right
 * types. Numbers are left to the narrow snprintf, while text goes through the locale with Latin-1
 * or UTF-8 as fallback.
 */
#include "core/system/LogFormat.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <sys/types.h>
#include <vector>

namespace Ro3 {

namespace {
// Positional arguments beyond this number are refused, as the C library does.
constexpr int kMostArguments = 4096;

// The length modifier as written in the format. LongDouble stands for 'L', which is treated like
// "ll" when it precedes an integer conversion.
enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

// How an argument is taken from the argument list.
enum class Kind { None, Int, UInt, Long, ULong, LongLong, ULongLong, IntMax, UIntMax, Size, PtrDiff, Double,
                  LongDouble, Pointer, WideChar };

// One argument after it has been read. Its Kind decides which member is filled; the others keep
// their zeros.
struct Value {
    // Integers keep their bits here; each conversion casts them back by its length.
    uintmax_t bits = 0;
    double real = 0.0;
    long double longReal = 0.0L;
    const void* pointer = nullptr;
};

// One parsed conversion, with positions as indexes into the format. In the numeric fields -1 means
// absent. A width or precision is either a number from the format or the zero-based index of the
// argument that supplies it.
struct Conversion {
    size_t begin = 0; // the '%'
    size_t end = 0;   // after the conversion character
    std::string flags;
    int width = -1;
    int widthArgument = -1;
    int precision = -1;
    int precisionArgument = -1;
    Length length = Length::None;
    wchar_t conversion = 0;
    // Stays -1 for conversions that take no value, such as "%%" and "%m".
    int valueArgument = -1;
};

// The test for 0 is needed because wcschr also finds the terminator of the string it searches.
bool IsInteger(wchar_t conversion) { return conversion != 0 && std::wcschr(L"diouxX", conversion) != nullptr; }
bool IsSigned(wchar_t conversion) { return conversion == L'd' || conversion == L'i'; }
bool IsReal(wchar_t conversion) { return conversion != 0 && std::wcschr(L"fFeEgGaA", conversion) != nullptr; }
bool IsWideText(const Conversion& conversion)
{
    return conversion.conversion == L'S' || conversion.conversion == L'C' ||
           ((conversion.conversion == L's' || conversion.conversion == L'c') && conversion.length == Length::Long);
}

// Tells how the argument must be read. Char and Short fall under the default, since such arguments
// arrive promoted to int. Size and PtrDiff have no unsigned or signed twin; the sign is settled
// later by SignedValue or UnsignedValue. None means that no argument is taken.
Kind KindOf(const Conversion& conversion)
{
    const wchar_t character = conversion.conversion;
    if (IsInteger(character)) {
        const bool isSigned = IsSigned(character);
        switch (conversion.length) {
        case Length::Long: return isSigned ? Kind::Long : Kind::ULong;
        case Length::LongLong:
        case Length::LongDouble: return isSigned ? Kind::LongLong : Kind::ULongLong;
        case Length::IntMax: return isSigned ? Kind::IntMax : Kind::UIntMax;
        case Length::Size: return Kind::Size;
        case Length::PtrDiff: return Kind::PtrDiff;
        default: return isSigned ? Kind::Int : Kind::UInt;
        }
    }
    if (IsReal(character))
        return conversion.length == Length::LongDouble ? Kind::LongDouble : Kind::Double;
    switch (character) {
    case L'c': return conversion.length == Length::Long ? Kind::WideChar : Kind::Int;
    case L'C': return Kind::WideChar;
    case L's':
    case L'S':
    case L'p':
    case L'n': return Kind::Pointer;
    default: return Kind::None;
    }
}

// The zero counts as a flag, so "%05d" reads as flag '0' and width 5. The apostrophe and 'I' are
// extensions of the GNU C library.
template <typename Char>
bool IsFlag(Char character)
{
    return character == '-' || character == '+' || character == ' ' || character == '#' || character == '0' ||
           character == '\'' || character == 'I';
}

// Reads decimal digits; a value beyond INT_MAX reads as INT_MAX. -1 without digits.
template <typename Char>
int ReadNumber(const Char* format, size_t& at)
{
    if (format[at] < '0' || format[at] > '9')
        return -1;
    long long value = 0;
    while (format[at] >= '0' && format[at] <= '9') {
        value = value * 10 + (format[at] - '0');
        // Capping at every digit keeps the next step, at most INT_MAX * 10 + 9, within long long,
        // while the loop still consumes all digits.
        if (value > INT_MAX)
            value = INT_MAX;
        ++at;
    }
    return static_cast<int>(value);
}

// Collects the conversions and the kind of every argument they take, in
// argument order; false for a format that cannot be formatted.
template <typename Char>
bool Parse(const Char* format, std::vector<Conversion>& conversions, std::vector<Kind>& kinds)
{
    int nextArgument = 0;
    bool positional = false;
    bool plain = false;
    // Takes a "n$" position at the cursor, or the next plain argument.
    auto takeArgument = [&](size_t& at) -> int {
        // A scratch cursor: digits not followed by '$' are no position, and then the real cursor
        // must not move.
        size_t after = at;
        const int position = ReadNumber(format, after);
        if (position > 0 && format[after] == '$') {
            at = after + 1;
            positional = true;
            // Positions count from 1, indexes from 0. A position that is too large becomes
            // INT_MAX, which record refuses.
            return position <= kMostArguments ? position - 1 : INT_MAX;
        }
        plain = true;
        return nextArgument++;
    };
    // Notes the kind of an argument. Arguments skipped so far are filled with None, and an
    // argument used several times keeps the kind recorded first.
    auto record = [&](int argument, Kind kind) {
        if (argument < 0 || argument >= kMostArguments)
            return false;
        if (static_cast<size_t>(argument) >= kinds.size())
            kinds.resize(static_cast<size_t>(argument) + 1, Kind::None);
        if (kinds[static_cast<size_t>(argument)] == Kind::None)
            kinds[static_cast<size_t>(argument)] = kind;
        return true;
    };

    for (size_t at = 0; format[at] != 0; ++at) {
        if (format[at] != '%')
            continue;
        Conversion conversion;
        // The cursor moves on to the character after the '%', while begin keeps the '%' itself.
        conversion.begin = at++;
        if (format[at] == '%') {
            conversion.conversion = L'%';
            conversion.end = at + 1;
            conversions.push_back(conversion);
            continue;
        }
        // A position comes first; its digits would otherwise read as a width.
        int position = -1;
        {
            // With "%2$05d" this finds position 2, index 1, and the rest reads as flag '0' and
            // width 5. With "%05d" no '$' follows the number, so the cursor stays and the digits
            // are read again below.
            size_t after = at;
            const int number = ReadNumber(format, after);
            if (number > 0 && format[after] == '$') {
                position = number <= kMostArguments ? number - 1 : INT_MAX;
                positional = true;
                at = after + 1;
            }
        }
        while (IsFlag(format[at])) {
            conversion.flags.push_back(static_cast<char>(format[at]));
            ++at;
        }
        if (format[at] == '*') {
            ++at;
            conversion.widthArgument = takeArgument(at);
            if (!record(conversion.widthArgument, Kind::Int))
                return false;
        } else {
            conversion.width = ReadNumber(format, at);
        }
        if (format[at] == '.') {
            ++at;
            if (format[at] == '*') {
                ++at;
                conversion.precisionArgument = takeArgument(at);
                if (!record(conversion.precisionArgument, Kind::Int))
                    return false;
            } else {
                conversion.precision = ReadNumber(format, at);
                // A point without digits means precision 0, as in C, and not a missing precision.
                if (conversion.precision < 0)
                    conversion.precision = 0;
            }
        }
        switch (format[at]) {
        case 'h':
            conversion.length = format[at + 1] == 'h' ? Length::Char : Length::Short;
            at += format[at + 1] == 'h' ? 2 : 1;
            break;
        case 'l':
            conversion.length = format[at + 1] == 'l' ? Length::LongLong : Length::Long;
            at += format[at + 1] == 'l' ? 2 : 1;
            break;
        case 'q': conversion.length = Length::LongLong; ++at; break;
        case 'L': conversion.length = Length::LongDouble; ++at; break;
        case 'j': conversion.length = Length::IntMax; ++at; break;
        case 'z':
        case 'Z': conversion.length = Length::Size; ++at; break;
        case 't': conversion.length = Length::PtrDiff; ++at; break;
        default: break;
        }
        // The format ends inside a conversion, as in "100%"; the whole format is refused.
        if (format[at] == 0)
            return false;
        conversion.conversion = static_cast<wchar_t>(format[at]);
        conversion.end = at + 1;
        // Covers widths written in the format; those that come from arguments are checked in
        // Format.
        if (conversion.width > static_cast<int>(kLongestLogText))
            return false;
        const Kind kind = KindOf(conversion);
        if (kind != Kind::None) {
            // The value comes after its width and precision: "%*.*f" takes arguments 0 and 1 for
            // these and argument 2 for the number.
            conversion.valueArgument = position >= 0 ? position : nextArgument++;
            if (position < 0)
                plain = true;
            if (!record(conversion.valueArgument, kind))
                return false;
        }
        conversions.push_back(conversion);
    }
    // Plain and positional arguments must not be mixed, so "%1$d %d" is refused.
    if (positional && plain)
        return false;
    // A gap, as in "%2$d" alone, leaves argument 0 without a kind; without its type it cannot be
    // stepped over to reach the next one.
    for (Kind kind : kinds)
        if (kind == Kind::None)
            return false;
    return true;
}

// Reads every argument exactly once, in order, with the type it has after promotion; a wrong type
// would also spoil those that follow. The caller must not read from its list afterwards, only end
// it.
std::vector<Value> TakeArguments(const std::vector<Kind>& kinds, va_list arguments)
{
    std::vector<Value> values(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        Value& value = values[i];
        switch (kinds[i]) {
        // Going through intmax_t extends the sign, so a negative int can be recovered from the
        // wider bits.
        case Kind::Int: value.bits = static_cast<uintmax_t>(static_cast<intmax_t>(va_arg(arguments, int))); break;
        case Kind::UInt: value.bits = va_arg(arguments, unsigned int); break;
        case Kind::Long: value.bits = static_cast<uintmax_t>(static_cast<intmax_t>(va_arg(arguments, long))); break;
        case Kind::ULong: value.bits = va_arg(arguments, unsigned long); break;
        case Kind::LongLong:
            value.bits = static_cast<uintmax_t>(static_cast<intmax_t>(va_arg(arguments, long long)));
            break;
        case Kind::ULongLong: value.bits = va_arg(arguments, unsigned long long); break;
        case Kind::IntMax: value.bits = static_cast<uintmax_t>(va_arg(arguments, intmax_t)); break;
        case Kind::UIntMax: value.bits = va_arg(arguments, uintmax_t); break;
        case Kind::Size: value.bits = va_arg(arguments, size_t); break;
        case Kind::PtrDiff:
            value.bits = static_cast<uintmax_t>(static_cast<intmax_t>(va_arg(arguments, ptrdiff_t)));
            break;
        case Kind::Double: value.real = va_arg(arguments, double); break;
        case Kind::LongDouble: value.longReal = va_arg(arguments, long double); break;
        case Kind::Pointer: value.pointer = va_arg(arguments, const void*); break;
        case Kind::WideChar: value.bits = va_arg(arguments, wint_t); break;
        case Kind::None: break;
        }
    }
    return values;
}

// Cuts the stored bits down to the length in the format, as printf would: "%hhd" with 300 gives
// 44, and "%hd" with 40000 gives -25536.
intmax_t SignedValue(uintmax_t bits, Length length)
{
    switch (length) {
    case Length::Char: return static_cast<signed char>(bits);
    case Length::Short: return static_cast<short>(bits);
    case Length::Long: return static_cast<long>(bits);
    case Length::LongLong:
    case Length::LongDouble: return static_cast<long long>(bits);
    case Length::IntMax: return static_cast<intmax_t>(bits);
    case Length::Size: return static_cast<ssize_t>(bits);
    case Length::PtrDiff: return static_cast<ptrdiff_t>(bits);
    default: return static_cast<int>(bits);
    }
}

// The unsigned counterpart: "%hhx" with -1 keeps only the lowest byte, 255, and prints "ff".
uintmax_t UnsignedValue(uintmax_t bits, Length length)
{
    switch (length) {
    case Length::Char: return static_cast<unsigned char>(bits);
    case Length::Short: return static_cast<unsigned short>(bits);
    case Length::Long: return static_cast<unsigned long>(bits);
    case Length::LongLong:
    case Length::LongDouble: return static_cast<unsigned long long>(bits);
    case Length::IntMax: return bits;
    case Length::Size:
    case Length::PtrDiff: return static_cast<size_t>(bits);
    default: return static_cast<unsigned int>(bits);
    }
}

// The pattern must name the very type of T, which FormatNumeric ensures. A first call measures, so
// that an oversized result is refused before memory is taken for it.
template <typename T>
bool FormatNumber(std::string& piece, const std::string& pattern, T value)
{
    const int size = std::snprintf(nullptr, 0, pattern.c_str(), value);
    if (size < 0 || static_cast<size_t>(size) > kLongestLogText)
        return false;
    piece.assign(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(piece.data(), piece.size(), pattern.c_str(), value);
    piece.resize(static_cast<size_t>(size));
    return true;
}

// Numbers, pointers and reals are formatted by the narrow printf with the same
// flags, width and precision; integers go through intmax_t once cast by their length.
bool FormatNumeric(std::string& piece, const Conversion& conversion, const std::string& flags, int width,
                   int precision, const Value& value)
{
    // The narrow printf would spend time on every digit of a huge precision before refusing it.
    if (precision > static_cast<int>(kLongestLogText))
        return false;
    // Rebuilds the conversion from its resolved parts: flag '-', width 8, precision 3 and 'd'
    // become "%-8.3jd". A width or precision of -1 is left out.
    std::string pattern = "%" + flags;
    if (width >= 0)
        pattern += std::to_string(width);
    if (precision >= 0)
        pattern += "." + std::to_string(precision);
    const char character = static_cast<char>(conversion.conversion);
    if (IsInteger(conversion.conversion)) {
        // The value was already cut to its own length, so one modifier serves all integers.
        pattern += 'j';
        pattern += character;
        return IsSigned(conversion.conversion) ? FormatNumber(piece, pattern, SignedValue(value.bits, conversion.length))
                                               : FormatNumber(piece, pattern, UnsignedValue(value.bits, conversion.length));
    }
    if (IsReal(conversion.conversion)) {
        if (conversion.length == Length::LongDouble) {
            pattern += 'L';
            pattern += character;
            return FormatNumber(piece, pattern, value.longReal);
        }
        pattern += character;
        return FormatNumber(piece, pattern, value.real);
    }
    pattern += 'p';
    return FormatNumber(piece, pattern, value.pointer);
}

// Encodes one code point in one to four bytes: 0xFC becomes C3 BC and 0x20AC becomes E2 82 AC.
// Surrogates and values above 0x10FFFF, negative characters included, have no encoding and become
// '?'.
void AppendUtf8(std::string& bytes, wchar_t character)
{
    const uint32_t point = static_cast<uint32_t>(character);
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        bytes.push_back('?');
    } else if (point < 0x80) {
        bytes.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (point >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        bytes.push_back(static_cast<char>(0xE0 | (point >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        bytes.push_back(static_cast<char>(0xF0 | (point >> 18)));
        bytes.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// Narrow text as wide: decoded in the current locale, or, when the locale
// refuses any of it, every byte as its Latin-1 letter. At most limit characters
// (-1: all); the bytes are read one at a time, never beyond what the limit needs.
void DecodeBytes(std::wstring& piece, const char* bytes, int limit)
{
    const auto room = [&] { return limit < 0 || piece.size() < static_cast<size_t>(limit); };
    piece.clear();
    std::mbstate_t state{};
    bool refused = false;
    bool unfinished = false;
    for (const char* cursor = bytes; room(); ++cursor) {
        if (*cursor == 0) {
            // Text that ends in the middle of a multibyte character counts as refused too.
            refused = unfinished;
            break;
        }
        wchar_t character = 0;
        // Feeding single bytes keeps the read within the text. The result -2 means the character
        // needs more bytes, which the state remembers for the next round.
        const size_t used = std::mbrtowc(&character, cursor, 1, &state);
        if (used == static_cast<size_t>(-2)) {
            unfinished = true;
            continue;
        }
        if (used == static_cast<size_t>(-1)) {
            refused = true;
            break;
        }
        unfinished = false;
        piece.push_back(character);
    }
    if (!refused)
        return;
    // Starts again from the first byte, so a text is never half locale and half Latin-1. In a
    // UTF-8 locale the bytes 66 FC 72 are refused at FC and come out as "für".
    piece.clear();
    for (const char* cursor = bytes; room() && *cursor != 0; ++cursor)
        piece.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*cursor)));
}

// Wide text as narrow: encoded in the current locale, or, when the locale
// refuses any of it, as UTF-8. At most limit bytes (-1: all), never part of a character.
void EncodeWide(std::string& piece, const wchar_t* text, int limit)
{
    const auto fits = [&](size_t more) { return limit < 0 || piece.size() + more <= static_cast<size_t>(limit); };
    piece.clear();
    std::mbstate_t state{};
    bool refused = false;
    // The room is tested before the character is read, so text limited by a precision needs no
    // terminator beyond that limit.
    for (const wchar_t* cursor = text; fits(1) && *cursor != 0; ++cursor) {
        char bytes[MB_LEN_MAX];
        const size_t count = std::wcrtomb(bytes, *cursor, &state);
        if (count == static_cast<size_t>(-1)) {
            refused = true;
            break;
        }
        // Stops in front of a character that does not fit whole: with limit 2 in UTF-8, "aü" gives
        // just "a", since the second letter needs two bytes.
        if (!fits(count))
            break;
        piece.append(bytes, count);
    }
    if (!refused)
        return;
    // Drops what the locale has encoded so far, so the piece holds one encoding only.
    piece.clear();
    for (const wchar_t* cursor = text; fits(1) && *cursor != 0; ++cursor) {
        std::string bytes;
        AppendUtf8(bytes, *cursor);
        if (!fits(bytes.size()))
            break;
        piece += bytes;
    }
}

// A text argument as the output's kind of text, cut to the precision.
void NarrowArgument(std::string& piece, const char* text, int precision)
{
    // With a precision strnlen looks at no more than that many bytes, so the text may lack a
    // terminator.
    piece.assign(text, precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(precision)));
}
// The type of piece selects the overload. For wide output the precision counts decoded characters,
// whereas for narrow output it counts bytes.
void NarrowArgument(std::wstring& piece, const char* text, int precision) { DecodeBytes(piece, text, precision); }
void WideArgument(std::string& piece, const wchar_t* text, int precision) { EncodeWide(piece, text, precision); }
void WideArgument(std::wstring& piece, const wchar_t* text, int precision)
{
    piece.assign(text, precision < 0 ? std::wcslen(text) : wcsnlen(text, static_cast<size_t>(precision)));
}

// A narrow character argument (%c) as the output's kind of text.
void NarrowCharacter(std::string& piece, unsigned char byte) { piece.assign(1, static_cast<char>(byte)); }
void NarrowCharacter(std::wstring& piece, unsigned char byte)
{
    // btowc knows only characters of a single byte; for others, such as bytes from 0x80 up in a
    // UTF-8 locale, the byte is taken as its Latin-1 letter.
    const wint_t decoded = std::btowc(byte);
    piece.assign(1, decoded != WEOF ? static_cast<wchar_t>(decoded) : static_cast<wchar_t>(byte));
}

// Fills up to the width with spaces: "abc" at width 5 gets two, in front or behind. A longer piece
// is never cut. The width counts the output's own units, bytes or wide characters.
template <typename Text>
void Pad(Text& out, const Text& piece, int width, bool left)
{
    const size_t padding = width > 0 && static_cast<size_t>(width) > piece.size() ? width - piece.size() : 0;
    if (!left)
        out.append(padding, ' ');
    out += piece;
    if (left)
        out.append(padding, ' ');
}

// Serves "%n": writes the length of the output so far through the caller's pointer. The length
// modifier decides the type written, so it must match the object pointed to; a null pointer is
// skipped.
void StoreCount(const Conversion& conversion, const void* pointer, size_t count)
{
    void* target = const_cast<void*>(pointer);
    if (target == nullptr)
        return;
    switch (conversion.length) {
    case Length::Char: *static_cast<signed char*>(target) = static_cast<signed char>(count); break;
    case Length::Short: *static_cast<short*>(target) = static_cast<short>(count); break;
    case Length::Long: *static_cast<long*>(target) = static_cast<long>(count); break;
    case Length::LongLong:
    case Length::LongDouble: *static_cast<long long*>(target) = static_cast<long long>(count); break;
    case Length::IntMax: *static_cast<intmax_t*>(target) = static_cast<intmax_t>(count); break;
    case Length::Size: *static_cast<ssize_t*>(target) = static_cast<ssize_t>(count); break;
    case Length::PtrDiff: *static_cast<ptrdiff_t*>(target) = static_cast<ptrdiff_t>(count); break;
    default: *static_cast<int*>(target) = static_cast<int>(count); break;
    }
}

// Renders the format into out and returns false when it has to be refused. On some of these paths
// out still holds the part done so far; the callers clear it.
template <typename Char>
bool Format(std::basic_string<Char>& out, const Char* format, va_list arguments)
{
    using Text = std::basic_string<Char>;
    // Saved first, because the library calls below may change errno and "%m" must report the value
    // at the time of the call.
    const int errorNumber = errno;
    out.clear();
    if (format == nullptr)
        return false;
    std::vector<Conversion> conversions;
    std::vector<Kind> kinds;
    if (!Parse(format, conversions, kinds))
        return false;
    va_list copy;
    // Reading from a copy leaves the caller's list unused.
    va_copy(copy, arguments);
    const std::vector<Value> values = TakeArguments(kinds, copy);
    va_end(copy);

    // Index of the first format character not yet copied. For "a%db" the conversion spans 1 to 3,
    // so "a" is copied before it, and "b" after the loop.
    size_t literal = 0;
    Text piece;
    std::string number;
    for (const Conversion& conversion : conversions) {
        out.append(format + literal, conversion.begin - literal);
        literal = conversion.end;
        std::string flags = conversion.flags;
        bool left = flags.find('-') != std::string::npos;
        int width = conversion.width;
        if (conversion.widthArgument >= 0) {
            const int given = static_cast<int>(values[static_cast<size_t>(conversion.widthArgument)].bits);
            // Checked before the sign is turned, so the negation below cannot overflow, not even
            // for INT_MIN.
            if (given < -static_cast<int>(kLongestLogText) || given > static_cast<int>(kLongestLogText))
                return false;
            // A negative width from an argument means left alignment.
            if (given < 0 && !left) {
                flags += '-';
                left = true;
            }
            width = given < 0 ? -given : given;
        }
        int precision = conversion.precision;
        if (conversion.precisionArgument >= 0) {
            const int given = static_cast<int>(values[static_cast<size_t>(conversion.precisionArgument)].bits);
            // A negative precision from an argument counts as none given, as in C.
            precision = given < 0 ? -1 : given;
        }
        // Stands in for conversions without an argument, so that value can always be a reference.
        const Value empty;
        const Value& value =
            conversion.valueArgument >= 0 ? values[static_cast<size_t>(conversion.valueArgument)] : empty;

        switch (conversion.conversion) {
        case L'%':
            out.push_back('%');
            break;
        case L's':
        case L'S':
            if (value.pointer == nullptr) {
                // As the C library writes it: "(null)", or nothing when the precision cuts it.
                const char* shown = precision < 0 || precision >= 6 ? "(null)" : "";
                // The range form of assign converts each char to the output's character type, so
                // one line serves both kinds of text.
                piece.assign(shown, shown + std::strlen(shown));
            } else if (IsWideText(conversion)) {
                WideArgument(piece, static_cast<const wchar_t*>(value.pointer), precision);
            } else {
                NarrowArgument(piece, static_cast<const char*>(value.pointer), precision);
            }
            Pad(out, piece, width, left);
            break;
        case L'm':
            // The message is narrow text in the locale, so wide output has to decode it like any
            // "%s" argument.
            NarrowArgument(piece, std::strerror(errorNumber), precision);
            Pad(out, piece, width, left);
            break;
        case L'c':
        case L'C':
            if (IsWideText(conversion)) {
                // A terminated text of one character lets WideArgument do the conversion,
                // including its UTF-8 fallback.
                const wchar_t character[2] = {static_cast<wchar_t>(value.bits), 0};
                WideArgument(piece, character, -1);
                // The null character would read as an empty text, yet "%lc" with 0 must still put
                // out one character.
                if (character[0] == 0)
                    piece.assign(1, 0);
            } else {
                NarrowCharacter(piece, static_cast<unsigned char>(value.bits));
            }
            Pad(out, piece, width, left);
            break;
        case L'n':
            StoreCount(conversion, value.pointer, out.size());
            break;
        default:
            if (IsInteger(conversion.conversion) || IsReal(conversion.conversion) || conversion.conversion == L'p') {
                // Width and alignment are already applied by the printf pattern, so this branch
                // does not call Pad.
                if (!FormatNumeric(number, conversion, flags, width, precision, value))
                    return false;
                // The number may hold locale bytes, such as a decimal or grouping sign, which wide
                // output must decode.
                NarrowArgument(piece, number.c_str(), -1);
                out += piece;
            } else {
                // An unknown conversion takes no argument and is written as its own text.
                out.append(format + conversion.begin, conversion.end - conversion.begin);
            }
            break;
        }
        // Tested after every conversion, so that many wide fields in one format cannot pile up far
        // beyond the limit.
        if (out.size() > kLongestLogText) {
            out.clear();
            return false;
        }
    }
    out.append(format + literal);
    // The literal tail has not been counted yet, so the limit is tested once more.
    if (out.size() > kLongestLogText) {
        out.clear();
        return false;
    }
    return true;
}
} // namespace

// Either gives the complete text and true, or an empty text and false; on false FormatWide falls
// back to the bare format.
bool FormatLogText(std::wstring& text, const wchar_t* format, va_list arguments)
{
    const bool formatted = Format(text, format, arguments);
    if (!formatted)
        text.clear();
    return formatted;
}

// FormatNarrow turns to this only after vsnprintf has failed, so ordinary narrow lines do not pass
// through the parser.
bool FormatLogText(std::string& text, const char* format, va_list arguments)
{
    const bool formatted = Format(text, format, arguments);
    if (!formatted)
        text.clear();
    return formatted;
}

} // namespace Ro3
