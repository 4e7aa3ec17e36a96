// The money races' server replies and pushes: the first byte picks a cash
// command, the rest is its answer line (word, transport code, key and value
// columns, pushes riding on it) read and handed on as the client does; a
// push's request-form text is also raised on its own.
#include "FuzzNetworkHost.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/records/CashPushEvents.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashReplyPacket.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CashRepliesFuzzLocal {

using namespace Ro3;

namespace {

std::unique_ptr<CashCommand> MakeCashCommand(uint8_t pick)
{
    switch (pick % 10) {
    case 0: return std::make_unique<CashCmdLogin>(nullptr, false, L"a", "", "", "", "", "", "");
    case 1: return std::make_unique<CashCmdLogout>(nullptr);
    case 2: return std::make_unique<CashCmdAcquireGame>(nullptr, 0, 0, 1);
    case 3: return std::make_unique<CashCmdConfirmGame>(nullptr);
    case 4: return std::make_unique<CashCmdFinishedRace>(nullptr, true, 1, 0, "x");
    case 5: return std::make_unique<CashCmdGetGame>(nullptr, L"1");
    case 6: return std::make_unique<CashCmdValLogin>(nullptr, 18, 3);
    case 7: return std::make_unique<CashCmdValGetRace>(nullptr);
    case 8: return std::make_unique<CashCmdValSetRace>(nullptr, true, L"ok");
    default: return std::make_unique<CashCmdWait>(nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static Ro3Fuzz::FuzzNetworkHost<GameProtocol> host;
    SetNetworkHost(&host);
    const std::vector<uint8_t> line(data + 1, data + size);
    std::unique_ptr<CashCommand> command = MakeCashCommand(data[0]);
    if (command->SetResponseData(line))
        command->OnServerResponse();

    std::wstring text;
    for (uint8_t byte : line)
        text.push_back(static_cast<wchar_t>(byte));
    HttpProtocolPacket packet;
    if (CashReplyPacket::ReadPushText(text, packet)) {
        CashPushEventUpdate update(packet);
        CashPushEventGameAvailable available(packet);
        host.protocol.CreatePushEvent(&packet);
    }
    SetNetworkHost(nullptr);
    return 0;
}

} // namespace CashRepliesFuzzLocal
