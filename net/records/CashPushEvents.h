#pragma once
// The money races' pushed messages: a balance update with the listed matches
// and the news that a game is available. Each keeps its own copy of the pushed
// packet; every field keeps its first value when its key is missing.
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolPacket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

// One money match as the server lists it; texts start as "-", numbers as 0.
struct CashUpdateInfo {
    struct Racer {
        std::wstring name = L"-";
        std::wstring state = L"-";
        std::wstring totalTimeText = L"-";
        int32_t totalTime = 0;
        std::wstring timeText = L"-";
        int32_t time = 0;
        std::wstring crashesText = L"-";
        int32_t crashes = 0;
    };
    std::wstring matchId = L"-";
    std::wstring state = L"-";
    std::wstring ante = L"-";
    std::wstring date = L"-";
    std::wstring profit = L"-";
    Racer own;
    Racer opponent;
};

class CashPushEvent : public ProtocolEvent {
    RO3_DECLARE_RTTI
public:
    explicit CashPushEvent(const ProtocolPacket& packet);
    ~CashPushEvent() override;

    int32_t GetErrorCode() const { return mErrorCode; }
    const std::wstring& GetErrorMessage() const { return mErrorMessage; }
    const std::wstring& GetErrorUrl() const { return mErrorUrl; }

protected:
    bool ReadText(const char* key, std::wstring& out) const;
    bool ReadInt(const char* key, int32_t& out) const;

private:
    std::unique_ptr<ProtocolPacket> mPacket;
    int32_t mErrorCode;
    std::wstring mErrorMessage;
    std::wstring mErrorUrl;
};

class CashPushEventUpdate : public CashPushEvent {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kMaxMatches = 5;

    // Matches are read for the indices 0 to 4 until the first missing "matchid".
    explicit CashPushEventUpdate(const ProtocolPacket& packet);

    const std::wstring& GetBalance() const { return mBalance; }
    const std::wstring& GetAnte(int32_t index) const { return mAnte[index < 0 || index > 2 ? 0 : index]; }
    int32_t GetTopTime() const { return mTopTime; }
    int32_t GetTopTimeFast() const { return mTopTimeFast; }
    int32_t GetTopTimeSlow() const { return mTopTimeSlow; }
    const std::vector<CashUpdateInfo>& GetMatches() const { return mMatches; }

private:
    std::wstring mBalance;
    std::wstring mAnte[3];
    int32_t mTopTime;
    int32_t mTopTimeFast;
    int32_t mTopTimeSlow;
    std::vector<CashUpdateInfo> mMatches;
};

class CashPushEventGameAvailable : public CashPushEvent {
    RO3_DECLARE_RTTI
public:
    explicit CashPushEventGameAvailable(const ProtocolPacket& packet);

    int32_t GetAcquireId() const { return mAcquireId; }
    const std::wstring& GetMessage() const { return mMessage; }

private:
    int32_t mAcquireId;
    std::wstring mMessage;
};

} // namespace Ro3
