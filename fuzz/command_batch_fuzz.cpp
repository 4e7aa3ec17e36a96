// Answer bodies for batches of one to four commands (the first byte chooses how
// many), read by the batch reader through the HTTP protocol's packets, and the
// text unescaper: whatever it accepts must come back unchanged through the
// escaper. No input may fault or leave a failed index outside the batch.
#include "FuzzNetworkHost.h"

#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/ProtocolText.h"

#include "core/text/TextConversion.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace CommandBatchFuzzLocal {

using FuzzHost = Ro3Fuzz::FuzzNetworkHost<Ro3::HttpProtocol>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static FuzzHost host;
    Ro3::SetNetworkHost(&host);
    const int count = 1 + data[0] % 4;
    static const char* const kWords[4] = {"authorize", "getproperty", "stats_player", "newgame"};
    Ro3::CommandBatch batch;
    for (int i = 0; i < count; ++i)
        batch.Add(new Ro3::ProtocolCommand(Ro3::String(kWords[i])));
    const bool parsed = batch.ParseResponse(data + 1, static_cast<int32_t>(size - 1));
    if (parsed && batch.GetStatus() != 0)
        std::abort();
    if (batch.GetStatus() == 2 && batch.GetFailedCommand() == nullptr)
        std::abort();
    for (int i = 0; i < count; ++i) {
        Ro3::ProtocolCommand* command = batch.GetCommand(i);
        command->ParseResponse();
        const int32_t columns = command->GetColumnCount();
        if (columns < 0)
            std::abort();
        for (int32_t column = -1; column <= columns; ++column)
            command->GetColumnInt(column);
    }
    batch.GetErrorMessage();

    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::wstring wide;
    Ro3::Utf8ToWide(wide, bytes.c_str());
    std::wstring plain;
    // A zero character cannot pass the zero-terminated UTF-8 reader below.
    if (Ro3::UnescapeProtocolText(wide, plain) && plain.find(L'\0') == std::wstring::npos) {
        const Ro3::String escaped = Ro3::EscapeProtocolText(plain);
        std::wstring wideEscaped;
        Ro3::Utf8ToWide(wideEscaped, escaped.GetText());
        std::wstring again;
        if (!escaped.IsEmpty() && (!Ro3::UnescapeProtocolText(wideEscaped, again) || again != plain))
            std::abort();
    }
    Ro3::SetNetworkHost(nullptr);
    return 0;
}

} // namespace CommandBatchFuzzLocal
