#pragma once
// What the command answer readers share: whether the running protocol answers
// with named values, and bracket-list walking of one column.
#include "core/text/BracketTokenizer.h"

#include <string>

namespace Ro3 {

// The running protocol's UsesNamedValues; false without a host or protocol.
bool ProtocolUsesNamedValues();

// A tokenizer over a column's items: separator ',', brackets '(' and ')'.
inline BracketTokenizer ColumnItems(const std::wstring& column)
{
    return BracketTokenizer(column, L',', L'(', L')');
}

} // namespace Ro3

#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "net/records/GhostRankInfo.h"

#include <functional>

namespace Ro3 {

// Reads every bracketed item of the column as a ranking row made by the factory
// and appends it; false as soon as a row cannot be made or refuses its text.
bool ReadGhostRankRows(const std::wstring& column, Array<Ptr<GhostRankInfo>>& rows,
                       const std::function<GhostRankInfo*()>& factory);

// The player list of a player search or a friend list: the column's rows.
bool ReadPlayerList(const std::wstring& column, Array<Ptr<GhostRankInfo>>& rows);

} // namespace Ro3
