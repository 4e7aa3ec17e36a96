#pragma once
// A private tournament: id, two names, three numbers of the server's list, the
// options (a number, a flag, a text) and the ghost rows of its detail answer.
// Copied by value between the states that show it.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "net/records/GhostRankInfo.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class PrivateTournamentInfo {
public:
    PrivateTournamentInfo();
    PrivateTournamentInfo(const PrivateTournamentInfo& other) = default;
    PrivateTournamentInfo& operator=(const PrivateTournamentInfo& other) = default;
    virtual ~PrivateTournamentInfo();

    // Every field back to its first value, the rows dropped.
    virtual void Reset();
    // Reads "(kind,value),(kind,value),...": kind 1 sets the option number, 2 the
    // option flag, 3 the option text. False for an empty text.
    virtual bool ParseOptions(const std::wstring& text);

    int32_t id;
    std::wstring name;
    std::wstring secondName;
    int32_t value1;
    int32_t value2;
    int32_t value3;
    int32_t optionNumber;
    int32_t optionFlag;
    String optionText;
    Array<Ptr<GhostRankInfo>> entries;
};

} // namespace Ro3
