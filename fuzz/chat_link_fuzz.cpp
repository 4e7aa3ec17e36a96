// What the desktop chat program sends down the chat link: a byte stream of
// counted frames, each a message of the chat grammar. The stream cut at any
// points must give the same messages (and the same closes) as the stream in
// one piece, nothing may be read past the input, and every message, applied to
// a chat model, must leave it consistent: each contact's accounts paired with
// user names, the game he plays one of his accounts, no conversation beyond
// its limit.
#include "chat/XmppConnection.h"
#include "chat/XmppLinkListener.h"
#include "chat/XmppManager.h"
#include "chat/XmppMessageParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace ChatLinkFuzzLocal {

namespace {

const size_t kMaxInputSize = 256u << 10;

class RecordingChatListener : public Ro3::XmppLinkListener {
public:
    void OnLinkMessage(const std::wstring& text) override { messages.push_back(text); }
    void OnLinkClosed() override { ++closes; }
    std::vector<std::wstring> messages;
    int closes = 0;
};

void CheckModel(Ro3::XmppManager& manager)
{
    for (const Ro3::XmppRosterEntry& entry : manager.GetRoster()) {
        if (entry.platformKeys.size() != entry.userNames.size())
            std::abort();
        if (entry.chatLines.size() > Ro3::XmppManager::kMaxChatLines)
            std::abort();
        // The game a contact plays indexes his accounts.
        if (entry.activeGame < -1 ||
            (entry.activeGame >= 0 && static_cast<size_t>(entry.activeGame) >= entry.platformKeys.size()))
            std::abort();
    }
    if (manager.GetSearchPlatforms().size() != manager.GetSearchKeys().size() ||
        manager.GetSearchKeys().size() != manager.GetSearchLabels().size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    RecordingChatListener whole;
    RecordingChatListener pieces;
    {
        Ro3::XmppConnection wholeLink(&whole);
        Ro3::XmppConnection pieceLink(&pieces);
        wholeLink.ReceiveBytes(data, size);
        const size_t step = size > 0 ? 1 + data[0] % 13 : 1;
        // A closed link reads nothing more of that stream.
        for (size_t at = 0; at < size && pieces.closes == 0; at += step) {
            const size_t count = size - at < step ? size - at : step;
            pieceLink.ReceiveBytes(data + at, count);
        }
        if (wholeLink.GetBufferedBytes() > size || pieceLink.GetBufferedBytes() > size)
            std::abort();
    }
    // A broken count ends the stream: what came before it is the same either way.
    if (whole.messages != pieces.messages || whole.closes != pieces.closes)
        std::abort();

    Ro3::XmppManager manager(nullptr);
    for (const std::wstring& message : whole.messages)
        manager.ParseMessage(message);
    // The input itself as one message, too, so the grammar is reached without framing.
    std::wstring direct;
    for (size_t i = 0; i < size; ++i)
        direct.push_back(static_cast<wchar_t>(data[i]));
    manager.ParseMessage(direct);
    CheckModel(manager);
    return 0;
}

} // namespace ChatLinkFuzzLocal
