/*
 * Turns a push event's tournament entries into Ptr-held objects, one for each entry and in the
 * event's order, as the list type MenuModeBase::SetStartedTournaments accepts.
 */
#include "menu/ranking/StartedTournament.h"

#include "net/protocol/PushEvents.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StartedTournament, "Ro3.StartedTournament", Object);

std::vector<Ptr<StartedTournament>> StartedTournament::ListFromPush(const PushEventStartedTournaments& event)
{
    std::vector<Ptr<StartedTournament>> list;
    for (const PushEventStartedTournaments::Entry& entry : event.GetTournaments())
        list.emplace_back(new StartedTournament(entry.id, entry.name, entry.trackNumber, entry.kind));
    return list;
}

} // namespace Ro3
