/*
 * Reads pushed packets out of an answer's columns and delivers them to the game protocol.
 * ReadColumns only collects the texts; Hand later parses each one with ReadPacket and raises its
 * event. The two steps are apart so that the answer itself can be delivered in between. Nothing is
 * stored here, so the list must be kept by whoever calls.
 */
#include "net/protocol/SessionPushes.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/ProtocolText.h"

namespace Ro3 {

bool SessionPushes::ReadColumns(const ProtocolCommand& command, int32_t first, std::vector<std::wstring>& pushes)
{
    pushes.clear();
    const int32_t count = command.GetColumnCount();
    if (first < 0 || first >= count)
        return true;
    // With first 3 and 7 columns, 4 are left and make 2 pushes, with "push" in columns 3 and 5 and
    // the texts in 4 and 6. 64 columns are still taken, 66 are not.
    if ((count - first) % 2 != 0 || static_cast<size_t>((count - first) / 2) > kMaxPushes) {
        LogErrorTo(gLogNetwork, "SessionPushes: %d columns after the answer are not push pairs (at most %d), dropped",
                   count - first, static_cast<int32_t>(kMaxPushes));
        return false;
    }
    // A push the game cannot take is the server's fault in that push alone:
    // the others of the answer (a friend's invitation beside an over-long
    // list of tournaments) still reach the player.
    bool all = true;
    for (int32_t column = first; column < count; column += 2) {
        std::wstring text = command.GetColumn(column + 1);
        if (command.GetColumn(column) != L"push" || text.size() > kMaxPushLength) {
            LogErrorTo(gLogNetwork, "SessionPushes: column %d is not a push of at most %d characters, that push dropped",
                       column, static_cast<int32_t>(kMaxPushLength));
            all = false;
            continue;
        }
        pushes.push_back(std::move(text));
    }
    return all;
}

bool SessionPushes::ReadPacket(const std::wstring& text, ProtocolPacket& packet)
{
    packet.Clear();
    if (text.size() > kMaxPushLength)
        return false;
    size_t start = 0;
    int32_t pairs = 0;
    // The text is split before it is unescaped, so an escaped "&" or "=" inside a value does not
    // cut it. An empty text or a trailing "&" gives an empty pair, which fails for want of "=".
    while (start <= text.size()) {
        size_t end = text.find(L'&', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring pair = text.substr(start, end - start);
        const size_t equals = pair.find(L'=');
        std::wstring key;
        std::wstring value;
        String asciiKey;
        // The test for "=" must come before the substr calls that use its position. Only the first
        // "=" divides, so "a=b=c" has the key "a"; the 65th pair fails the whole push.
        if (++pairs > kMaxPairsInPush || equals == std::wstring::npos ||
            !UnescapeProtocolText(pair.substr(0, equals), key) || !UnescapeProtocolText(pair.substr(equals + 1), value) ||
            !WideToAsciiString(asciiKey, key) || asciiKey.IsEmpty()) {
            // Pairs before the bad one are already in the packet and must not remain as half a
            // push.
            packet.Clear();
            return false;
        }
        packet.Set(asciiKey, value);
        start = end + 1;
    }
    return true;
}

void SessionPushes::Hand(const std::vector<std::wstring>& pushes)
{
    if (pushes.empty())
        return;
    NetworkHost* host = GetNetworkHost();
    // A host with another kind of protocol gives null here, and then the whole list is dropped
    // with one log line.
    auto* protocol = host != nullptr ? dynamic_cast<GameProtocol*>(host->GetProtocol()) : nullptr;
    if (protocol == nullptr) {
        LogErrorTo(gLogNetwork, "SessionPushes: pushed packets without a game protocol, dropped");
        return;
    }
    for (const std::wstring& text : pushes) {
        // A new packet for each push keeps the values of one out of the next; it lives only until
        // the end of this pass.
        HttpProtocolPacket packet;
        if (!ReadPacket(text, packet)) {
            LogErrorTo(gLogNetwork, "SessionPushes: a pushed packet that is not key=value pairs, dropped");
            continue;
        }
        protocol->CreatePushEvent(&packet);
    }
}

} // namespace Ro3
