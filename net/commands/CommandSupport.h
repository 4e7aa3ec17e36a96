#pragma once
// What the command answer readers share: whether the running protocol answers
// with named values, the base reading every answer starts with, and
// bracket-list walking of one column.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/BracketTokenizer.h"
#include "net/records/GhostRankInfo.h"

#include <functional>
#include <optional>
#include <string>

namespace Ro3 {

class ProtocolCommand;

// The running protocol's UsesNamedValues; false without a host or protocol.
bool ProtocolUsesNamedValues();

// Runs the base reading of the command's answer. Gives what ParseResponse
// answers at once: false when the base refused the answer, true when the
// server reported a failure (the fields keep their defaults) or when the
// caller has nothing to read (`nothingToRead`); no value when the command goes
// on to read its own fields.
std::optional<bool> BaseAnswerOnly(ProtocolCommand& command, bool nothingToRead = false);

// A tokenizer over a column's items: separator ',', brackets '(' and ')'.
inline BracketTokenizer ColumnItems(const std::wstring& column)
{
    return BracketTokenizer(column, L',', L'(', L')');
}

// Reads every bracketed item of the column as a ranking row made by the factory
// and appends it; false as soon as a row cannot be made or refuses its text.
bool ReadGhostRankRows(const std::wstring& column, Array<Ptr<GhostRankInfo>>& rows,
                       const std::function<GhostRankInfo*()>& factory);

// The player list of a player search or a friend list: the column's rows.
bool ReadPlayerList(const std::wstring& column, Array<Ptr<GhostRankInfo>>& rows);

} // namespace Ro3
