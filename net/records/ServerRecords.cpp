// The type records of the small server records, and the records that name a
// type without any class of this program having it.
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "net/records/AccountInfo.h"
#include "net/records/CachedMatch.h"
#include "net/records/GhostTournamentInfo.h"
#include "net/records/MatchMakingInfo.h"
#include "net/records/RecordTypes.h"
#include "net/records/TournamentInfo.h"
#include "net/records/TrackConfig.h"

namespace Ro3 {

// Each pair of lines gives a class its type record, with Object as parent, and registers its
// factory. The quoted name is independent of the C++ name and its prefix varies: MatchMakingInfo
// goes without "Ro3::".
RO3_IMPLEMENT_RTTI(AccountInfo, "Ro3::Menu.AccountInfo", Object);
RO3_REGISTER_FACTORY(AccountInfo);
RO3_IMPLEMENT_RTTI(GhostTournamentInfo, "Ro3::Menu.GhostTournamentInfo", Object);
RO3_REGISTER_FACTORY(GhostTournamentInfo);
RO3_IMPLEMENT_RTTI(MatchMakingInfo, "Menu.MatchMakingInfo", Object);
RO3_REGISTER_FACTORY(MatchMakingInfo);
RO3_IMPLEMENT_RTTI(CachedMatch, "Ro3::Race.CachedMatch", Object);
RO3_REGISTER_FACTORY(CachedMatch);
// Hands the function over to be run at startup, so nothing in this file calls it directly.
RO3_REGISTER_INITIALIZER(&CachedMatch::DeclareAttributes, 2);
RO3_IMPLEMENT_RTTI(TrackConfig, "Ro3.TrackConfig", Object);
RO3_REGISTER_FACTORY(TrackConfig);

void CachedMatch::DeclareAttributes()
{
    DeclareClassAttribute<AttributeObject>(TYPE, "MatchData", 0, &CachedMatch::mMatchData);
    DeclareClassAttribute<AttributeObject>(TYPE, "MatchReplayData", 1, &CachedMatch::mMatchReplayData);
}

namespace {
// A type record with no class behind it: just a name and Object's type as parent. It has internal
// linkage, so other files reach it through CsvReaderObjectType().
Rtti gCsvReaderObjectType("Ro3::Menu.CsvReaderObject", &Object::TYPE);
} // namespace

const Rtti& CsvReaderObjectType()
{
    return gCsvReaderObjectType;
}

const Rtti& TournamentInfoType()
{
    // The class's own record, not a second one of the same name, so its address equals that of
    // TournamentInfo::TYPE.
    return TournamentInfo::TYPE;
}

} // namespace Ro3
