/*
 * Sends the advertising statistics text with the edition; the constructors with and without an
 * owner share AddKeys, so both send the same two parameters.
 */
#include "net/commands/CommandStatsOmra.h"

#include "core/text/TextConversion.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommandStatsOmra, "Commands.CommandStatsOmra", ProtocolCommand);

CommandStatsOmra::CommandStatsOmra(const String& utf8Data, const String& edition)
    : ProtocolCommand(String("stats_omra"))
{
    AddKeys(utf8Data, edition);
}

CommandStatsOmra::CommandStatsOmra(StateMachineState* owner, const String& utf8Data, const String& edition)
    : ProtocolCommand(owner, String("stats_omra"))
{
    AddKeys(utf8Data, edition);
}

void CommandStatsOmra::AddKeys(const String& utf8Data, const String& edition)
{
    std::wstring data;
    // Decoded first, so that characters beyond ASCII reach AddParam as wide text and not as single
    // bytes.
    Utf8ToWide(data, utf8Data.GetText());
    AddParam("data", data);
    AddParam("edition", edition);
}

} // namespace Ro3
