#pragma once
// The answer line of a cash command: the game's HTTP answer columns (the
// command word, the transport's error code), then the cash server's reply as
// named values, each key one column and its value the next. A reply may carry
// pushed packets under the key "push", each a request-form text
// ("key=value&key=value", escaped as in a request).
#include "net/protocol/HttpProtocolPacket.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class CashReplyPacket : public HttpProtocolPacket {
public:
    // Pushed packets one reply may carry; more are dropped with a line.
    static constexpr int32_t kMaxPushes = 16;

    // The transport columns as the HTTP packet reads them; with a transport
    // code of 0 the columns after it must pair up as key and value.
    bool Decode(const std::vector<uint8_t>& in) override;

    // The value of the first reply key (the transport columns are not
    // searched); false when the key is absent.
    bool FindReply(const String& key, std::wstring& out) const;
    const std::vector<std::wstring>& GetPushes() const { return mPushes; }

    // A pushed packet's request-form text as named values; false (with the
    // packet emptied) when an escape or a key is malformed.
    static bool ReadPushText(const std::wstring& text, ProtocolPacket& packet);

private:
    std::vector<std::wstring> mPushes;
};

} // namespace Ro3
