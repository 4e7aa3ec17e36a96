#pragma once
// A tournament the server reported as started: its id, display name, track
// number and kind (2 and 3 are the tournament classes the ranking page turns
// into race types 3 and 4). The menu mode keeps the list of them.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class PushEventStartedTournaments;

class StartedTournament : public Object {
    RO3_DECLARE_RTTI
public:
    StartedTournament(int32_t id = 0, const std::wstring& name = std::wstring(), int32_t trackNumber = -1,
                      int32_t kind = 0)
        : mId(id), mName(name), mTrackNumber(trackNumber), mKind(kind)
    {
    }

    virtual int32_t GetId() const { return mId; }
    virtual const std::wstring& GetDisplayName() const { return mName; }
    virtual int32_t GetTrackNumber() const { return mTrackNumber; }
    virtual int32_t GetKind() const { return mKind; }

    // The tournaments the server's push names, in its order.
    static std::vector<Ptr<StartedTournament>> ListFromPush(const PushEventStartedTournaments& event);

private:
    int32_t mId;
    std::wstring mName;
    int32_t mTrackNumber;
    int32_t mKind;
};

} // namespace Ro3
