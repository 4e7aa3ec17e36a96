/*
 * Replaces five special characters by a backslash and their two-digit decimal code, and turns them
 * back: "a=b&c" becomes "a\61b\38c". Escaping ends in UTF-8, while unescaping expects text already
 * widened.
 */
#include "net/protocol/ProtocolText.h"

#include "core/text/TextConversion.h"

namespace Ro3 {

String EscapeProtocolText(const std::wstring& text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t character : text) {
        switch (character) {
        case L'\n': escaped += L"\\10"; break;
        case L'&': escaped += L"\\38"; break;
        case L';': escaped += L"\\59"; break;
        case L'=': escaped += L"\\61"; break;
        // The backslash itself is escaped so that a literal "\38" survives: it travels as "\9238"
        // and comes back unchanged.
        case L'\\': escaped += L"\\92"; break;
        default: escaped.push_back(character); break;
        }
    }
    String out;
    if (!WideToUtf8String(out, escaped))
        return String();
    return out;
}

bool UnescapeProtocolText(const std::wstring& text, std::wstring& out)
{
    // Clearing comes first, so text and out must be different strings. After a false answer out
    // holds the part decoded so far.
    out.clear();
    out.reserve(text.size());
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        const wchar_t character = text[i];
        if (character != L'\\') {
            out.push_back(character);
            continue;
        }
        if (i + 2 >= length)
            return false;
        const wchar_t high = text[i + 1];
        const wchar_t low = text[i + 2];
        if (high < L'0' || high > L'9' || low < L'0' || low > L'9')
            return false;
        switch ((high - L'0') * 10 + (low - L'0')) {
        case 10: out.push_back(L'\n'); break;
        case 38: out.push_back(L'&'); break;
        case 59: out.push_back(L';'); break;
        case 61: out.push_back(L'='); break;
        case 92: out.push_back(L'\\'); break;
        // Codes that EscapeProtocolText does not write are refused, so both switches must change
        // together.
        default: return false;
        }
        i += 2;
    }
    return true;
}

} // namespace Ro3
