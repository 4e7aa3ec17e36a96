/*
 * Turns a packet's keys and values into escaped text and back. Encode joins the pairs, while
 * Decode checks the size, converts from UTF-8, splits at the separators and unescapes last. That
 * order matters: an escaped separator inside a name or value is still escaped when the text is
 * split, so it cannot break a pair apart.
 */
#include "net/mux/QelProtocolPacket.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/protocol/ProtocolText.h"

#include <string>

namespace Ro3 {

namespace {

// Keeps empty parts and returns at least one: "a&&b" gives "a", "" and "b", and an empty text
// gives one empty part.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos)
            return parts;
        start = at + 1;
    }
}

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool DecodeUtf8(const std::vector<uint8_t>& in, std::wstring& out)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        const uint8_t lead = in[i];
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        int extra;
        uint32_t code;
        // The smallest code point that needs this many bytes; anything below it is an overlong
        // form. The bytes C1 BF decode to 0x7F, below 0x80, and are refused.
        uint32_t least;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // The sequence needs extra + 1 bytes counted from i. With two bytes left and extra at 2 it
        // is cut short and refused before the loop could read past the end.
        if (in.size() - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const uint8_t next = in[i + static_cast<size_t>(k)];
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        out.push_back(static_cast<wchar_t>(code));
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

} // namespace

void QelProtocolPacket::Encode(std::vector<uint8_t>& out) const
{
    std::string text;
    for (int32_t i = 0; i < mKeys.GetQuantity(); ++i) {
        if (i > 0)
            text.push_back('&');
        std::wstring wideKey;
        Latin1ToWide(wideKey, mKeys[i].GetText());
        const String key = EscapeProtocolText(wideKey);
        // A key without a value is written with an empty one: keys a and b with the single value 1
        // give "a=1&b=".
        const String value = i < mValues.GetQuantity() ? EscapeProtocolText(mValues[i]) : String();
        text.append(key.GetText(), static_cast<size_t>(key.GetLength()));
        text.push_back('=');
        text.append(value.GetText(), static_cast<size_t>(value.GetLength()));
    }
    out.assign(text.begin(), text.end());
}

bool QelProtocolPacket::Decode(const std::vector<uint8_t>& in)
{
    Clear();
    int32_t separators = 0;
    // Counting raw bytes is enough, since in UTF-8 the byte of "&" never occurs inside a longer
    // sequence. 65535 separators make 65536 pairs and pass; one more is refused.
    for (uint8_t byte : in)
        if (byte == '&' && ++separators >= kMaxPairs) {
            LogErrorTo(gLogNetwork, "QelProtocolPacket::Decode: more than %d pairs in server response", kMaxPairs);
            return false;
        }
    std::wstring text;
    if (!DecodeUtf8(in, text)) {
        LogErrorTo(gLogNetwork, "Could not decode response, response not Utf8");
        return false;
    }
    const std::vector<std::wstring> parts = Split(text, L'&');
    for (size_t i = 0; i < parts.size(); ++i) {
        const int number = static_cast<int>(i);
        const std::vector<std::wstring> pair = Split(parts[i], L'=');
        // Both "a" and "a=b=c" fail here, as does an empty input, whose one part holds no "=".
        // "a=" passes with an empty value.
        if (pair.size() != 2) {
            LogErrorTo(gLogNetwork, "Could not decode response (command #%d), expected name=value pair", number);
            Clear();
            return false;
        }
        std::wstring name;
        String asciiName;
        if (!UnescapeProtocolText(pair[0], name) || !WideToAsciiString(asciiName, name)) {
            LogErrorTo(gLogNetwork, "Could not decode name string (command #%d)", number);
            Clear();
            return false;
        }
        std::wstring value;
        if (!UnescapeProtocolText(pair[1], value)) {
            LogErrorTo(gLogNetwork, "Could not decode value string (command #%d)", number);
            Clear();
            return false;
        }
        // Appended once both halves have been decoded, so keys and values stay the same length and
        // share their indices.
        mKeys.Append(asciiName);
        mValues.Append(value);
    }
    return true;
}

} // namespace Ro3
