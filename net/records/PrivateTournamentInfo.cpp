/*
 * Resets a tournament record and fills its three option fields from a bracketed list, splitting
 * the text into groups and then each group into its kind and value. Parsing writes only the
 * options the text names, so a reused record keeps its earlier options unless Reset runs first.
 */
#include "net/records/PrivateTournamentInfo.h"

#include "core/text/BracketTokenizer.h"
#include "net/records/PlayerInfo.h"

namespace Ro3 {

PrivateTournamentInfo::PrivateTournamentInfo() : entries(0, 1)
{
    Reset();
}

PrivateTournamentInfo::~PrivateTournamentInfo() = default;

void PrivateTournamentInfo::Reset()
{
    id = -1;
    name.clear();
    secondName.clear();
    value1 = -1;
    value2 = -1;
    value3 = -1;
    optionNumber = -1;
    optionFlag = 0;
    optionText = String();
    entries.SetQuantity(0);
}

bool PrivateTournamentInfo::ParseOptions(const std::wstring& text)
{
    if (text.empty())
        return false;
    BracketTokenizer groups(text, L',', L'(', L')');
    while (groups.HasMoreTokens()) {
        BracketTokenizer group(groups.NextToken(), L',', L'(', L')');
        switch (group.NextInt()) {
        case 1:
            optionNumber = group.NextInt();
            break;
        case 2:
            // The kind alone turns the flag on; no value after it is read.
            optionFlag = 1;
            break;
        case 3:
            optionText = NarrowFromToken(group.NextToken());
            break;
        default:
            break;
        }
    }
    return true;
}

} // namespace Ro3
