/*
 * Writes a packet as the text of a request and reads one line of an answer back into keys and
 * values. Encode wraps AppendRequestText; Decode empties the packet, checks and splits the line,
 * then names each column by its position. A line that is refused leaves the packet empty.
 */
#include "net/protocol/HttpProtocolPacket.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/protocol/ProtocolText.h"

namespace Ro3 {

void HttpProtocolPacket::AppendRequestText(String& out) const
{
    std::string text;
    for (int32_t i = 0; i < mKeys.GetQuantity(); ++i) {
        if (i > 0)
            text.push_back('&');
        std::wstring wideKey;
        Latin1ToWide(wideKey, mKeys[i].GetText());
        const String key = EscapeProtocolText(wideKey);
        // A key without a matching value is written as "key=" with nothing after it.
        const String value = i < mValues.GetQuantity() ? EscapeProtocolText(mValues[i]) : String();
        text.append(key.GetText(), key.GetLength());
        text.push_back('=');
        text.append(value.GetText(), value.GetLength());
    }
    out += String(static_cast<int32_t>(text.size()), text.data());
}

void HttpProtocolPacket::Encode(std::vector<uint8_t>& out) const
{
    String text;
    AppendRequestText(text);
    out.assign(text.GetText(), text.GetText() + text.GetLength());
}

bool HttpProtocolPacket::Decode(const std::vector<uint8_t>& in)
{
    Clear();
    int32_t separators = 0;
    // Counted on the raw bytes, before any column is allocated. 65535 separators make 65536
    // columns and pass; one more is refused.
    for (uint8_t byte : in)
        if (byte == ';' && ++separators >= kMaxColumns) {
            LogErrorTo(gLogNetwork, "HttpProtocolPacket::Decode: more than %d columns in server response", kMaxColumns);
            return false;
        }
    const std::string bytes(in.begin(), in.end());
    std::wstring wide;
    Utf8ToWide(wide, bytes.c_str());

    // Split before unescaping, so a semicolon that was escaped stays inside its value. Two
    // separators in a row give an empty column, which keeps the later positions right.
    std::vector<std::wstring> columns;
    size_t start = 0;
    for (;;) {
        const size_t separator = wide.find(L';', start);
        columns.push_back(wide.substr(start, separator == std::wstring::npos ? std::wstring::npos : separator - start));
        if (separator == std::wstring::npos)
            break;
        start = separator + 1;
    }
    if (columns.size() < 2) {
        LogErrorTo(gLogNetwork, "Not enough columns in server response");
        return false;
    }
    // Only a check that the command name is plain ASCII; the converted text is not used further.
    String ascii;
    if (!WideToAsciiString(ascii, columns[0])) {
        LogErrorTo(gLogNetwork, "Could not decode response column 0 as ASCII");
        return false;
    }
    bool failed = false;
    for (size_t i = 0; i < columns.size(); ++i) {
        std::wstring value;
        if (!UnescapeProtocolText(columns[i], value)) {
            LogErrorTo(gLogNetwork, "Could not decode parameter");
            Clear();
            return false;
        }
        String key;
        if (i == 0) {
            key = "commandname";
        } else if (i == 1) {
            key = "errorcode";
            // Must be settled at column 1, because it decides how columns 2 and 3 are named.
            failed = value != L"0";
        } else if (failed && i == 2) {
            key = "errormessage";
        } else if (failed && i == 3) {
            key = "errorurl";
        } else {
            // Positions count from the third column: on a success column 2 becomes "0" and column
            // 3 "1". After a failure the first such column is 4, and it becomes "2".
            StringFormat(key, "%d", static_cast<int>(i - 2));
        }
        Set(key, value);
    }
    return true;
}

} // namespace Ro3
