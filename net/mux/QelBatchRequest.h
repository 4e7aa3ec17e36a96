#pragma once
// The commands of one request of the multiplexed protocol: their request lines
// joined by line feeds go up as one link payload, and the answer's lines come
// back in the same order, one per command. States: 0 collecting, 1 sent,
// 2 answered, 3 bad answer.
#include "net/mux/MuxListener.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class ProtocolCommand;

class QelBatchRequest : public MuxRequest {
public:
    enum State { Collecting = 0, Sent = 1, Answered = 2, BadAnswer = 3 };

    QelBatchRequest();
    ~QelBatchRequest() override;
    QelBatchRequest(const QelBatchRequest&) = delete;
    QelBatchRequest& operator=(const QelBatchRequest&) = delete;

    // Takes the command; a batch no longer collecting deletes it.
    void Add(ProtocolCommand* command);
    void GetRequestData(std::vector<uint8_t>& out) override;
    virtual bool SetResponseData(const std::vector<uint8_t>& data);
    // Hands each answered command to its owner, in order, deleting it; stops at
    // the first that is not taken. True when every one was.
    bool OnServerResponse();

    int32_t GetState() const { return mState; }
    int32_t GetCount() const { return static_cast<int32_t>(mCommands.size()); }
    ProtocolCommand* GetCommand(int32_t index) const;

private:
    std::vector<std::unique_ptr<ProtocolCommand>> mCommands;
    int32_t mState;
};

} // namespace Ro3
