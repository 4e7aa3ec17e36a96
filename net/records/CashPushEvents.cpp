/*
 * Turns a pushed packet into typed fields while the event is being constructed. The base
 * constructor copies the packet and reads the error fields; a derived constructor runs after it
 * and reads its own keys from that copy through ReadText and ReadInt. The getters return what
 * construction found.
 */
#include "net/records/CashPushEvents.h"

#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/PushEvents.h"

#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CashPushEvent, "CashPushEvent", ProtocolEvent);
RO3_IMPLEMENT_RTTI(CashPushEventUpdate, "CashPushEventUpdate", CashPushEvent);
RO3_IMPLEMENT_RTTI(CashPushEventGameAvailable, "CashPushEventGameAvailable", CashPushEvent);

CashPushEvent::CashPushEvent(const ProtocolPacket& packet) : mPacket(CopyPushedPacket(packet)), mErrorCode(0)
{
    ReadInt("errorcode", mErrorCode);
    ReadText("errormessage", mErrorMessage);
    ReadText("errorurl", mErrorUrl);
}

CashPushEvent::~CashPushEvent() = default;

// The result tells a present key from a missing one, since out is left alone in the second case.
// The match loop below ends on it.
bool CashPushEvent::ReadText(const char* key, std::wstring& out) const
{
    if (!mPacket->HasKey(key))
        return false;
    out = mPacket->GetValue(key);
    return true;
}

bool CashPushEvent::ReadInt(const char* key, int32_t& out) const
{
    if (!mPacket->HasKey(key))
        return false;
    out = ParseDecimalInt(mPacket->GetValue(key));
    return true;
}

CashPushEventUpdate::CashPushEventUpdate(const ProtocolPacket& packet)
    : CashPushEvent(packet), mTopTime(0), mTopTimeFast(0), mTopTimeSlow(0)
{
    ReadText("balance", mBalance);
    ReadText("ante0", mAnte[0]);
    ReadText("ante1", mAnte[1]);
    ReadText("ante2", mAnte[2]);
    ReadInt("toptime", mTopTime);
    ReadInt("toptimefast", mTopTimeFast);
    ReadInt("toptimeslow", mTopTimeSlow);
    // The keys of a match are the names with its index appended: index 2 gives "matchid2",
    // "state2", "ma2". With "matchid0" and "matchid2" but no "matchid1", only the first match is
    // kept.
    for (int32_t i = 0; i < kMaxMatches; ++i) {
        const std::string index = std::to_string(i);
        // Returns a std::string by value, so a c_str() taken from it holds only until the end of
        // the call it is passed to.
        auto key = [&index](const char* name) { return name + index; };
        CashUpdateInfo match;
        if (!ReadText(key("matchid").c_str(), match.matchId))
            break;
        ReadText(key("state").c_str(), match.state);
        ReadText(key("ma").c_str(), match.ante);
        ReadText(key("date").c_str(), match.date);
        ReadText(key("mp").c_str(), match.profit);
        ReadText(key("ms").c_str(), match.own.state);
        ReadInt(key("mtt").c_str(), match.own.totalTime);
        ReadInt(key("mt").c_str(), match.own.time);
        // One key fills both forms: the text as it was sent and the number parsed from it.
        ReadText(key("mc").c_str(), match.own.crashesText);
        ReadInt(key("mc").c_str(), match.own.crashes);
        ReadText(key("on").c_str(), match.opponent.name);
        ReadText(key("os").c_str(), match.opponent.state);
        ReadInt(key("ott").c_str(), match.opponent.totalTime);
        ReadInt(key("ot").c_str(), match.opponent.time);
        ReadText(key("oc").c_str(), match.opponent.crashesText);
        ReadInt(key("oc").c_str(), match.opponent.crashes);
        mMatches.push_back(match);
    }
}

CashPushEventGameAvailable::CashPushEventGameAvailable(const ProtocolPacket& packet)
    : CashPushEvent(packet), mAcquireId(0)
{
    ReadInt("acquireid", mAcquireId);
    ReadText("message", mMessage);
}

} // namespace Ro3
