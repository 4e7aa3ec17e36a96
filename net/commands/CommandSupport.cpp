/*
 * Holds the shared steps of reading command answers: asking the running protocol for its answer
 * form, running the base reading, and turning a bracketed column into ranking rows.
 */
#include "net/commands/CommandSupport.h"

#include "net/protocol/NetworkHost.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/ProtocolCommand.h"

namespace Ro3 {

bool ProtocolUsesNamedValues()
{
    NetworkHost* host = GetNetworkHost();
    Protocol* protocol = host != nullptr ? host->GetProtocol() : nullptr;
    return protocol != nullptr && protocol->UsesNamedValues();
}

std::optional<bool> BaseAnswerOnly(ProtocolCommand& command, bool nothingToRead)
{
    // Qualified, so that the base reading runs and not the caller's override.
    if (!command.ProtocolCommand::ParseResponse())
        return false;
    if (command.IsFailed() || nothingToRead)
        return true;
    return std::nullopt;
}

bool ReadGhostRankRows(const std::wstring& column, Array<Ptr<GhostRankInfo>>& rows,
                       const std::function<GhostRankInfo*()>& factory)
{
    BracketTokenizer items = ColumnItems(column);
    while (items.HasMoreTokens()) {
        // Rows appended before a failure stay in the list, so false can come with a partly filled
        // list; a column without items gives true.
        Ptr<GhostRankInfo> row = factory();
        if (!row || !row->ReadLine(items.NextToken()))
            return false;
        rows.Append(row);
    }
    return true;
}

bool ReadPlayerList(const std::wstring& column, Array<Ptr<GhostRankInfo>>& rows)
{
    return ReadGhostRankRows(column, rows, [] { return new GhostRankInfo(); });
}

} // namespace Ro3
