/*
 * Turns the answer to a cash command into named values and a separate list of pushed texts. Decode
 * lets the HTTP base split the line, then rebuilds the packet from the columns behind the
 * transport ones, which is what FindReply searches. Pushed texts stay raw until ReadPushText
 * parses one into a packet the caller supplies.
 */
#include "skier/cash/CashReplyPacket.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/protocol/ProtocolText.h"

namespace Ro3 {

bool CashReplyPacket::Decode(const std::vector<uint8_t>& in)
{
    mPushes.clear();
    if (!HttpProtocolPacket::Decode(in))
        return false;
    // An answer with a transport error still decodes: the base's columns stay as they are, and the
    // caller learns of the failure from the error code.
    if (GetValue("errorcode") != L"0")
        return true;
    // The base named the reply's columns "1", "2", ...: they become pairs.
    std::vector<std::wstring> columns;
    for (int32_t i = GetNamedCount(); i < GetValueCount(); ++i)
        columns.push_back(GetValueAt(i));
    if (columns.size() % 2 != 0) {
        LogErrorTo(gLogNetwork, "CashReplyPacket::Decode: a reply key without a value");
        Clear();
        return false;
    }
    // Both values are copied out first because Clear wipes them together with the numbered
    // columns.
    const std::wstring name = GetValue("commandname");
    const std::wstring code = GetValue("errorcode");
    Clear();
    Set("commandname", name);
    Set("errorcode", code);
    for (size_t i = 0; i < columns.size(); i += 2) {
        String key;
        if (!WideToAsciiString(key, columns[i]) || key.IsEmpty()) {
            LogErrorTo(gLogNetwork, "CashReplyPacket::Decode: a reply key that is not ASCII");
            Clear();
            return false;
        }
        if (key == "push") {
            if (static_cast<int32_t>(mPushes.size()) >= kMaxPushes) {
                LogErrorTo(gLogNetwork, "CashReplyPacket::Decode: more than %d pushes in one reply, the rest dropped",
                           kMaxPushes);
                continue;
            }
            mPushes.push_back(columns[i + 1]);
            continue;
        }
        Set(key, columns[i + 1]);
    }
    return true;
}

bool CashReplyPacket::FindReply(const String& key, std::wstring& out) const
{
    for (int32_t i = GetNamedCount(); i < GetKeyCount() && i < GetValueCount(); ++i) {
        if (GetKey(i) == key) {
            out = GetValueAt(i);
            return true;
        }
    }
    return false;
}

bool CashReplyPacket::ReadPushText(const std::wstring& text, ProtocolPacket& packet)
{
    packet.Clear();
    size_t start = 0;
    // The bound includes text.size(), so an empty text or a trailing "&" gives an empty pair and
    // is refused. "a=1&b=2" (size 7) is cut at 3 and at 7; start then becomes 8 and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(L'&', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring pair = text.substr(start, end - start);
        const size_t equals = pair.find(L'=');
        std::wstring key;
        std::wstring value;
        String asciiKey;
        // Unescaping comes after the split, so an escaped "&" or "=" stays inside its key or
        // value.
        if (equals == std::wstring::npos || !UnescapeProtocolText(pair.substr(0, equals), key) ||
            !UnescapeProtocolText(pair.substr(equals + 1), value) || !WideToAsciiString(asciiKey, key) ||
            asciiKey.IsEmpty()) {
            packet.Clear();
            return false;
        }
        packet.Set(asciiKey, value);
        start = end + 1;
    }
    return true;
}

} // namespace Ro3
